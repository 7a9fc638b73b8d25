#pragma once

#include <QByteArray>
#include <QString>

// Replacing a file without ever losing it.
//
// The bytes go to a temporary file beside target, which is renamed over it
// only once every write and the flush to disk have succeeded, so a failed
// write (a full disk among others) leaves target as it was.
//
// On Unix, when target's folder takes no temporary file for want of rights
// but target itself may be read and written (an administrator's read-only
// program folder), target is written in place: the room for a longer file is
// claimed before any old byte is overwritten, every write is checked, and
// after a failure the old bytes and length are written back. Only a crash in
// the middle of that can leave target cut or mixed.
//
// On Unix the new file keeps the old one's owner, group and permission bits
// (not its set-id bits) where the process may set them (root), so that a save as root leaves the user's file
// the user's; otherwise it is the writer's, as any new file, in the old group
// when that is one of the writer's. Through a symbolic link, the file linked
// to is replaced (and its owner kept) and the link stays.
//
// Only regular files are read or replaced: a target or a source that is a
// FIFO, a device, a socket or a folder is refused without being waited on.
//
// Both return false on any failure.

// Replaces target's bytes with bytes. ownerFrom: the file whose owner, group
// and permission bits a new target takes (the old target moved aside); by default the
// target itself.
bool writeFileReplacing(const QString &target, const QByteArray &bytes, const QString &ownerFrom = QString());
// Copies source over target. Copying a file onto itself keeps it whole.
bool copyFileReplacing(const QString &source, const QString &target);
