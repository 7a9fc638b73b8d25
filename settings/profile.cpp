#include "settings/profile.h"

#include "base/apperror.h"
#include "base/cp1251.h"
#include "base/filecopy.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace profile {
namespace {

enum class Encoding { Utf8, Cp1251, Utf16LE, Utf16BE };

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

bool isLineBreak(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

// A run of units, from its first to one past its last.
struct Span
{
    qsizetype from = 0;
    qsizetype to = 0;
};

// The span without the blanks at either end; unitAt(i) gives unit i.
template<typename UnitAt> Span trimmed(Span span, UnitAt unitAt)
{
    while (span.from < span.to && isBlank(unitAt(span.from)))
        ++span.from;
    while (span.to > span.from && isBlank(unitAt(span.to - 1)))
        --span.to;
    return span;
}

QString trimmedBlanks(const QString &s)
{
    const Span span = trimmed(Span { 0, s.size() }, [&s](qsizetype i) { return s.at(i).unicode(); });
    return s.mid(span.from, span.to - span.from);
}

char16_t foldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

bool equalIgnoringAsciiCase(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (foldAscii(a.at(i).unicode()) != foldAscii(b.at(i).unicode()))
            return false;
    }
    return true;
}

bool isValidUtf8(const uchar *p, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        char32_t cp;
        char32_t least;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (n - i < len)
            return false;
        for (int k = 1; k < len; ++k) {
            const uchar d = p[i + k];
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// The bytes of a file seen as code units of its encoding: bytes for UTF-8 and
// cp1251 (where every byte of a non-ASCII character is >= 0x80, so none can be
// taken for "[", "=" or a line end), 16-bit units for UTF-16. Positions are
// unit indices after the BOM; an odd byte left at the end of a UTF-16 file
// belongs to no unit and stays where it is.
class Text
{
public:
    explicit Text(const QByteArray &bytes)
        : m_bytes(bytes)
        , m_data(reinterpret_cast<const uchar *>(bytes.constData()))
    {
        const qsizetype n = bytes.size();
        if (n >= 2 && m_data[0] == 0xFF && m_data[1] == 0xFE) {
            m_encoding = Encoding::Utf16LE, m_bom = 2;
        } else if (n >= 2 && m_data[0] == 0xFE && m_data[1] == 0xFF) {
            m_encoding = Encoding::Utf16BE, m_bom = 2;
        } else if (n >= 3 && m_data[0] == 0xEF && m_data[1] == 0xBB && m_data[2] == 0xBF) {
            m_encoding = Encoding::Utf8, m_bom = 3;
        } else {
            m_encoding = isValidUtf8(m_data, n) ? Encoding::Utf8 : Encoding::Cp1251;
        }
        m_unitSize = wide() ? 2 : 1;
        m_units = (n - m_bom) / m_unitSize;
    }

    bool wide() const { return m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE; }
    qsizetype size() const { return m_units; }

    char16_t at(qsizetype i) const
    {
        const uchar *p = m_data + m_bom + i * m_unitSize;
        switch (m_encoding) {
        case Encoding::Utf16LE:
            return char16_t(p[0] | (p[1] << 8));
        case Encoding::Utf16BE:
            return char16_t((p[0] << 8) | p[1]);
        default:
            return p[0];
        }
    }

    QString decode(qsizetype from, qsizetype to) const
    {
        const qsizetype n = to - from;
        switch (m_encoding) {
        case Encoding::Utf8:
            return QString::fromUtf8(reinterpret_cast<const char *>(m_data + m_bom + from), n);
        case Encoding::Cp1251:
            return unitsAsText(from, n, [this](qsizetype i) { return cp1251ToUnicode(m_data[m_bom + i]); });
        default:
            return unitsAsText(from, n, [this](qsizetype i) { return at(i); });
        }
    }

    QByteArray encode(const QString &s) const
    {
        switch (m_encoding) {
        case Encoding::Utf8:
            return s.toUtf8();
        case Encoding::Cp1251: {
            QByteArray out(s.size(), Qt::Uninitialized);
            for (qsizetype i = 0; i < s.size(); ++i)
                out[i] = char(unicodeToCp1251(s.at(i).unicode()));
            return out;
        }
        default:
            return utf16Bytes(s, m_encoding == Encoding::Utf16LE);
        }
    }

    // The file with the units [from, to) replaced by text.
    QByteArray replaced(qsizetype from, qsizetype to, const QString &text) const
    {
        QByteArray out = m_bytes;
        const qsizetype at = m_bom + from * m_unitSize;
        out.replace(at, (to - from) * m_unitSize, encode(text));
        return out;
    }

    // The file's own line end (its first one), CRLF for a file without any.
    QString lineEnd() const
    {
        for (qsizetype i = 0; i < m_units; ++i) {
            const char16_t c = at(i);
            if (c == u'\n')
                return QStringLiteral("\n");
            if (c == u'\r')
                return (i + 1 < m_units && at(i + 1) == u'\n') ? QStringLiteral("\r\n") : QStringLiteral("\r");
        }
        return QStringLiteral("\r\n");
    }

    // Whether the units [from, to) spell name, ignoring ASCII case.
    bool spells(qsizetype from, qsizetype to, const QString &name) const
    {
        const qsizetype n = to - from;
        // UTF-8 needs at least one byte per QChar; the others exactly one unit.
        if (m_encoding == Encoding::Utf8 ? n < name.size() : n != name.size())
            return false;
        return equalIgnoringAsciiCase(decode(from, to), name);
    }

private:
    // n code units from `from` as text, each through unitAt.
    template<typename UnitAt> static QString unitsAsText(qsizetype from, qsizetype n, UnitAt unitAt)
    {
        QString out(n, Qt::Uninitialized);
        for (qsizetype i = 0; i < n; ++i)
            out[i] = QChar(unitAt(from + i));
        return out;
    }

    static QByteArray utf16Bytes(const QString &s, bool littleEndian)
    {
        QByteArray out(s.size() * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < s.size(); ++i) {
            const char16_t u = s.at(i).unicode();
            out[2 * i + (littleEndian ? 0 : 1)] = char(u & 0xFF);
            out[2 * i + (littleEndian ? 1 : 0)] = char(u >> 8);
        }
        return out;
    }

    const QByteArray &m_bytes;
    const uchar *m_data;
    Encoding m_encoding = Encoding::Utf8;
    qsizetype m_bom = 0;
    qsizetype m_unitSize = 1;
    qsizetype m_units = 0;
};

struct Line
{
    qsizetype start = 0; // first unit
    qsizetype end = 0; // end of the text, before the line end
    qsizetype next = 0; // first unit of the next line
};

Line lineAt(const Text &t, qsizetype start)
{
    const qsizetype n = t.size();
    qsizetype i = start;
    while (i < n && !isLineBreak(t.at(i)))
        ++i;
    Line line { start, i, i };
    if (i < n)
        line.next = (t.at(i) == u'\r' && i + 1 < n && t.at(i + 1) == u'\n') ? i + 2 : i + 1;
    return line;
}

enum class Kind { Blank, Comment, Section, Key };

struct Parsed
{
    Kind kind = Kind::Blank;
    Span name; // section or key name, blanks trimmed
    std::optional<Span> value; // after the "=", blanks trimmed; none without one
};

Span trimmed(const Text &text, Span span)
{
    return trimmed(span, [&text](qsizetype i) { return text.at(i); });
}

// "[name]", the name running to the last "]"; none without one, and the line
// is then a key line.
std::optional<Parsed> sectionLine(const Text &text, Span line)
{
    for (qsizetype j = line.to - 1; j > line.from; --j) {
        if (text.at(j) == u']')
            return Parsed { Kind::Section, trimmed(text, Span { line.from + 1, j }), std::nullopt };
    }
    return std::nullopt;
}

// "name=value" up to the first "="; a line without one is all name.
Parsed keyLine(const Text &text, Span line)
{
    for (qsizetype i = line.from; i < line.to; ++i) {
        if (text.at(i) == u'=')
            return Parsed { Kind::Key, trimmed(text, Span { line.from, i }), trimmed(text, Span { i + 1, line.to }) };
    }
    return Parsed { Kind::Key, line, std::nullopt };
}

Parsed parse(const Text &text, const Line &line)
{
    const Span content = trimmed(text, Span { line.start, line.end });
    if (content.from == content.to)
        return {};
    if (text.at(content.from) == u';')
        return { Kind::Comment, {}, std::nullopt };
    if (text.at(content.from) == u'[') {
        if (const std::optional<Parsed> section = sectionLine(text, content))
            return *section;
    }
    return keyLine(text, content);
}

// Where section/key stands: only the first section of the name counts. Keys
// before any section belong to the nameless one.
struct Found
{
    bool sectionFound = false;
    std::optional<Line> header; // none for the nameless section
    std::optional<Line> key; // the first key of the name in it
    Parsed keyParsed;
    // The section's last line that is not blank, comments included: a new
    // key goes after it, and blank lines that part it from the next section
    // stay below the new key.
    std::optional<Line> lastLine;
};

Found find(const Text &t, const QString &section, const QString &key)
{
    Found found;
    bool inside = section.isEmpty();
    found.sectionFound = inside;
    for (qsizetype pos = 0; pos < t.size();) {
        const Line line = lineAt(t, pos);
        pos = line.next;
        const Parsed p = parse(t, line);
        if (p.kind == Kind::Section && inside)
            break; // the section searched ends here
        if (p.kind == Kind::Section) {
            inside = found.sectionFound = t.spells(p.name.from, p.name.to, section);
            if (inside)
                found.header = line;
            continue;
        }
        if (!inside || p.kind == Kind::Blank)
            continue;
        found.lastLine = line;
        if (p.kind == Kind::Key && !found.key && t.spells(p.name.from, p.name.to, key)) {
            found.key = line;
            found.keyParsed = p;
        }
    }
    return found;
}

// The lines to insert at pos. A lone CR just before a LF would join it into
// one CRLF and swallow the empty line that follows; end with CRLF there.
QString insertion(const Text &t, qsizetype pos, const QString &text, const QString &eol)
{
    if (eol == QLatin1String("\r") && pos < t.size() && t.at(pos) == u'\n')
        return text + QStringLiteral("\r\n");
    return text + eol;
}

QByteArray insertedAfter(const Text &t, const Line &line, const QString &text, const QString &eol)
{
    if (line.next > line.end)
        return t.replaced(line.next, line.next, insertion(t, line.next, text, eol));
    // The last line of a file without a final line end.
    return t.replaced(line.end, line.end, eol + text + eol);
}

QString unquoted(const QString &v)
{
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

QString throughBuffer(const QString &v)
{
    return v.left(valueBufferSize - 1);
}

} // namespace

QString readValue(const QByteArray &file, const QString &section, const QString &key, const QString &def)
{
    // The default loses its trailing blanks, as with the Windows function.
    qsizetype n = def.size();
    while (n > 0 && isBlank(def.at(n - 1).unicode()))
        --n;
    const QString fallback = throughBuffer(def.left(n));

    const Text t(file);
    const Found found = find(t, trimmedBlanks(section), trimmedBlanks(key));
    if (!found.key || !found.keyParsed.value)
        return fallback;
    const Span value = *found.keyParsed.value;
    return throughBuffer(unquoted(t.decode(value.from, value.to)));
}

QByteArray withValue(const QByteArray &file, const QString &section, const QString &key, const QString &value)
{
    // Values are stored as they stand, so a line break would start a new line
    // that reads as another key or section: keep only the text before it.
    qsizetype cut = 0;
    while (cut < value.size() && !isLineBreak(value.at(cut).unicode()))
        ++cut;
    const QString v = value.left(cut);

    const Text t(file);
    const QString sec = trimmedBlanks(section);
    const QString name = trimmedBlanks(key);
    const Found found = find(t, sec, name);
    const QString eol = t.lineEnd();

    if (found.key) {
        const Parsed &p = found.keyParsed;
        if (!p.value)
            return t.replaced(p.name.to, found.key->end, QLatin1Char('=') + v);
        if (t.decode(p.value->from, p.value->to) == v)
            return file;
        // The name, the "=" and the blanks after it keep their bytes.
        return t.replaced(p.value->from, found.key->end, v);
    }
    const QString entry = name + QLatin1Char('=') + v;
    if (found.lastLine)
        return insertedAfter(t, *found.lastLine, entry, eol);
    if (found.header)
        return insertedAfter(t, *found.header, entry, eol);
    if (found.sectionFound) // the nameless section, still empty: the file's start
        return t.replaced(0, 0, insertion(t, 0, entry, eol));

    const qsizetype end = t.size();
    QString added;
    if (end > 0 && !isLineBreak(t.at(end - 1)))
        added += eol;
    added += QLatin1Char('[') + sec + QLatin1Char(']') + eol + entry + eol;
    return t.replaced(end, end, added);
}

QByteArray withoutKey(const QByteArray &file, const QString &section, const QString &key)
{
    const Text t(file);
    const QString sec = trimmedBlanks(section);
    const QString name = trimmedBlanks(key);
    // Unlike a read, every section of the name is searched.
    bool inside = sec.isEmpty();
    for (qsizetype pos = 0; pos < t.size();) {
        const Line line = lineAt(t, pos);
        pos = line.next;
        const Parsed p = parse(t, line);
        if (p.kind == Kind::Section)
            inside = t.spells(p.name.from, p.name.to, sec);
        else if (inside && p.kind == Kind::Key && t.spells(p.name.from, p.name.to, name))
            return t.replaced(line.start, line.next, QString());
    }
    return file;
}

namespace {

enum class State { Missing, Read, TooLarge, Unreadable };

struct Loaded
{
    State state = State::Missing;
    QByteArray bytes;
};

Loaded load(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (!info.isFile())
        return { State::Unreadable, {} };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return { State::Unreadable, {} };
    if (file.size() > maxFileSize)
        return { State::TooLarge, {} };
    // Bounded even when the size lies (a growing file).
    QByteArray bytes = file.read(maxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return { State::Unreadable, {} };
    if (bytes.size() > maxFileSize)
        return { State::TooLarge, {} };
    return { State::Read, bytes };
}

// A name for a file too large to parse, so that it is kept and not overwritten.
std::optional<QString> asideName(const QString &path)
{
    const QString base = path + QStringLiteral(".too-large");
    if (!QFileInfo::exists(base))
        return base;
    for (int i = 1; i < 1000; ++i) {
        const QString name = base + QLatin1Char('.') + QString::number(i);
        if (!QFileInfo::exists(name))
            return name;
    }
    return std::nullopt;
}

// Sets a file too large to parse aside and writes bytes in its place, the
// user's as the one set aside was; on failure the old file goes back.
bool replaceSettingAside(const QString &path, const QByteArray &bytes)
{
    const auto aside = asideName(path);
    if (!aside || !QFile::rename(path, *aside))
        return false;
    if (writeFileReplacing(path, bytes, *aside))
        return true;
    QFile::rename(*aside, path);
    return false;
}

AppError unableToWrite(const QString &path)
{
    return AppError(QStringLiteral("Unable to write to %1").arg(path));
}

} // namespace

QString readString(const QString &path, const QString &section, const QString &key, const QString &def)
{
    // Held up beyond the wait, the read goes on: at worst it sees a write in
    // place of a stuck instance, where failing would read as no file at all.
    const FileLock lock(path, FileLock::Kind::Read, lockWaitMs);
    const Loaded loaded = load(path);
    return readValue(loaded.state == State::Read ? loaded.bytes : QByteArray(), section, key, def);
}

void writeString(const QString &path, const QString &section, const QString &key, const QString &value)
{
    // From the read to the write, so that another instance's save between
    // them is not undone. Held up beyond the wait, the write fails and keeps
    // the file: going on would undo the other's save, or mix with it in place.
    const FileLock lock(path, FileLock::Kind::Write, lockWaitMs);
    if (lock.timedOut())
        throw unableToWrite(path);
    const Loaded loaded = load(path);
    switch (loaded.state) {
    case State::Unreadable:
        throw unableToWrite(path);
    case State::TooLarge:
        if (!replaceSettingAside(path, withValue(QByteArray(), section, key, value)))
            throw unableToWrite(path);
        return;
    case State::Missing:
    case State::Read: {
        const QByteArray out = withValue(loaded.bytes, section, key, value);
        if (loaded.state == State::Read && out == loaded.bytes)
            return;
        if (!writeFileReplacing(path, out))
            throw unableToWrite(path);
        return;
    }
    }
}

bool deleteKey(const QString &path, const QString &section, const QString &key)
{
    const FileLock lock(path, FileLock::Kind::Write, lockWaitMs);
    if (lock.timedOut())
        return false;
    const Loaded loaded = load(path);
    if (loaded.state == State::Unreadable)
        return false;
    if (loaded.state != State::Read)
        return true; // nothing readable holds the key
    const QByteArray out = withoutKey(loaded.bytes, section, key);
    return out == loaded.bytes || writeFileReplacing(path, out);
}

} // namespace profile
