/*
 * Runs RebootSystem and Win32ApiPower on a table of fake Win32 functions, so a request to shut
 * down, restart or sleep leaves only text behind. The fakes answer from switches in one global
 * object and append a line for each call to its log. A test sets the switches, makes the request,
 * then compares the whole log with an expected list, so a missing, extra or reordered call fails
 * it as much as a wrong argument. Because the switches and the log are shared, they are put back
 * to their defaults before each test.
 */
#include "engine/power.h"
#include "platform/power/rebootsystem.h"

#include <QTest>

#include <sstream>

using namespace win32;

namespace {

// What the fake Win32 functions answer, and every call they receive, in order,
// with its arguments.
struct FakeSystem
{
    // By default the system is NT and every call succeeds, so a test changes only the answers it
    // is about; actionIndex relies on this and sets none.
    DWORD platformId = PlatformWin32Nt;
    BOOL versionOk = 1;
    BOOL openOk = 1;
    BOOL lookupOk = 1;
    BOOL adjustOk = 1;
    BOOL exitResult = 1;
    QStringList calls;
};
// The fakes are plain functions with no context parameter, so their state has to be global.
FakeSystem fake;

// Only the addresses of these matter: they serve as distinct, non-null handles.
char processObject;
char tokenObject;
char shellResult;
// The two halves differ, so a swapped or uncopied LUID shows up in the log.
const LUID shutdownLuid { 19, 7 };

// Addresses change from run to run, so the log holds a fixed name for each handle instead.
QString handleName(HANDLE h)
{
    if (h == &processObject)
        return QStringLiteral("process");
    if (h == &tokenObject)
        return QStringLiteral("token");
    return h ? QStringLiteral("other") : QStringLiteral("null");
}

// A null pointer gets a text of its own, so the log tells it apart from an empty string.
QString text(const WCHAR *s)
{
    return s ? QString::fromUtf16(s) : QStringLiteral("<null>");
}

BOOL fakeGetVersionExW(OSVERSIONINFOW *info)
{
    // The size is logged as the caller filled it in, before anything is written to the structure.
    fake.calls << QStringLiteral("GetVersionExW size=%1").arg(info->dwOSVersionInfoSize);
    if (fake.versionOk) {
        info->dwMajorVersion = 10;
        info->dwPlatformId = fake.platformId;
    }
    return fake.versionOk;
}

HANDLE fakeGetCurrentProcess()
{
    fake.calls << QStringLiteral("GetCurrentProcess");
    return &processObject;
}

BOOL fakeOpenProcessToken(HANDLE process, DWORD access, HANDLE *token)
{
    fake.calls << QStringLiteral("OpenProcessToken %1 access=%2").arg(handleName(process)).arg(access);
    // The token is written only on success; a caller that went on after a failure would log
    // whatever its own variable held.
    if (fake.openOk)
        *token = &tokenObject;
    return fake.openOk;
}

BOOL fakeLookupPrivilegeValueW(const WCHAR *systemName, const WCHAR *name, LUID *luid)
{
    fake.calls << QStringLiteral("LookupPrivilegeValueW system=%1 name=%2").arg(text(systemName), text(name));
    if (fake.lookupOk)
        *luid = shutdownLuid;
    return fake.lookupOk;
}

BOOL fakeAdjustTokenPrivileges(HANDLE token, BOOL disableAll, TOKEN_PRIVILEGES *state, DWORD bufferLength,
    TOKEN_PRIVILEGES *previous, DWORD *returnLength)
{
    // Reads the first privilege whatever the count says, so the caller must pass at least one
    // entry.
    fake.calls << QStringLiteral("AdjustTokenPrivileges %1 disableAll=%2 count=%3 luid=%4:%5 attributes=%6 "
                                 "bufferLength=%7 previous=%8 returnLength=%9")
                      .arg(handleName(token))
                      .arg(disableAll)
                      .arg(state->PrivilegeCount)
                      .arg(state->Privileges[0].Luid.LowPart)
                      .arg(state->Privileges[0].Luid.HighPart)
                      .arg(state->Privileges[0].Attributes)
                      .arg(bufferLength)
                      .arg(previous ? QStringLiteral("given") : QStringLiteral("null"),
                          returnLength ? QStringLiteral("given") : QStringLiteral("null"));
    return fake.adjustOk;
}

BOOL fakeCloseHandle(HANDLE object)
{
    fake.calls << QStringLiteral("CloseHandle %1").arg(handleName(object));
    return 1;
}

BOOL fakeExitWindowsEx(UINT flags, DWORD reason)
{
    fake.calls << QStringLiteral("ExitWindowsEx flags=%1 reason=%2").arg(flags).arg(reason);
    return fake.exitResult;
}

HANDLE fakeShellExecuteW(HANDLE owner, const WCHAR *verb, const WCHAR *file, const WCHAR *parameters,
    const WCHAR *directory, std::int32_t show)
{
    // The five-string arg() fills %1 to %5 in a single pass, so no argument's text is taken for a
    // marker; arg(show) then fills %6, the lowest one left.
    fake.calls << QStringLiteral("ShellExecuteW owner=%1 verb=%2 file=%3 parameters=%4 directory=%5 show=%6")
                      .arg(handleName(owner), text(verb), text(file), text(parameters), text(directory))
                      .arg(show);
    // An address is far above the small values with which the real ShellExecuteW reports an error.
    return &shellResult;
}

// Filled by position, so the order here must follow the members of Functions.
const Functions fakeApi { fakeGetVersionExW, fakeGetCurrentProcess, fakeOpenProcessToken, fakeLookupPrivilegeValueW,
    fakeAdjustTokenPrivileges, fakeCloseHandle, fakeExitWindowsEx, fakeShellExecuteW };

// These texts must match the fakes' formats character for character; change both together. The
// size is that of OSVERSIONINFOW: five 4-byte fields and 128 two-byte characters, 20 + 256 = 276.
const QString versionCall = QStringLiteral("GetVersionExW size=276");
const QString processCall = QStringLiteral("GetCurrentProcess");
const QString openCall = QStringLiteral("OpenProcessToken process access=32");
const QString lookupCall = QStringLiteral("LookupPrivilegeValueW system=<null> name=SeShutdownPrivilege");
// luid=19:7 is shutdownLuid, so this matches only if the value found by the lookup is the one
// handed on.
const QString adjustCall = QStringLiteral("AdjustTokenPrivileges token disableAll=0 count=1 luid=19:7 "
                                          "attributes=2 bufferLength=0 previous=null returnLength=given");
const QString closeCall = QStringLiteral("CloseHandle token");
const QString sleepCall = QStringLiteral("ShellExecuteW owner=null verb=open file=cmd.exe "
                                         "parameters=/c rundll32.exe powrprof.dll,SetSuspendState "
                                         "directory=<null> show=0");

QString exitCall(UINT flags)
{
    return QStringLiteral("ExitWindowsEx flags=%1 reason=1").arg(flags);
}

} // namespace

class TestRebootSystem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each data row too; without it a row would start with the calls and
    // switches of the one before.
    void init() { fake = FakeSystem {}; }

    void rebootSystem_data()
    {
        // The column types must be the ones QFETCH names below, hence the unsigned literals such
        // as 8u in the rows.
        QTest::addColumn<uint>("flags");
        QTest::addColumn<uint>("platformId");
        QTest::addColumn<bool>("versionOk");
        QTest::addColumn<bool>("openOk");
        QTest::addColumn<bool>("lookupOk");
        QTest::addColumn<bool>("adjustOk");
        QTest::addColumn<bool>("exitOk");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("output");

        const QString none;
        const QString error = QStringLiteral("Ошибка\n");
        QTest::newRow("power off on NT enables the privilege, then asks with reason 1")
            << 8u << 2u << true << true << true << true << true
            << QStringList { versionCall, processCall, openCall, lookupCall, adjustCall, closeCall, exitCall(8) }
            << none;
        QTest::newRow("restart passes its flag through unchanged")
            << 2u << 2u << true << true << true << true << true
            << QStringList { versionCall, processCall, openCall, lookupCall, adjustCall, closeCall, exitCall(2) }
            << none;
        QTest::newRow("refused request writes the error line once")
            << 8u << 2u << true << true << true << true << false
            << QStringList { versionCall, processCall, openCall, lookupCall, adjustCall, closeCall, exitCall(8) }
            << error;
        QTest::newRow("platform other than NT skips the privilege step")
            << 2u << 1u << true << true << true << true << true << QStringList { versionCall, exitCall(2) } << none;
        // The version query and the request both fail here, yet one error line is expected: it
        // belongs to the request.
        QTest::newRow("failed version query skips the privilege step, the request goes out")
            << 8u << 2u << false << true << true << true << false << QStringList { versionCall, exitCall(8) } << error;
        // With the request accepted, the empty output shows that a failed privilege step alone
        // reports nothing.
        QTest::newRow("token that cannot be opened: the request goes out all the same")
            << 8u << 2u << true << false << true << true << true
            << QStringList { versionCall, processCall, openCall, exitCall(8) } << none;
        QTest::newRow("unknown privilege: the token is released, the request goes out")
            << 2u << 2u << true << true << false << true << false
            << QStringList { versionCall, processCall, openCall, lookupCall, closeCall, exitCall(2) } << error;
        // The same calls and output as in the first row, though adjustOk is false.
        QTest::newRow("a failed privilege change is not examined")
            << 8u << 2u << true << true << true << false << true
            << QStringList { versionCall, processCall, openCall, lookupCall, adjustCall, closeCall, exitCall(8) }
            << none;
    }

    void rebootSystem()
    {
        QFETCH(uint, flags);
        QFETCH(uint, platformId);
        QFETCH(bool, versionOk);
        QFETCH(bool, openOk);
        QFETCH(bool, lookupOk);
        QFETCH(bool, adjustOk);
        QFETCH(bool, exitOk);
        QFETCH(QStringList, calls);
        QFETCH(QString, output);
        fake.platformId = platformId;
        fake.versionOk = versionOk;
        fake.openOk = openOk;
        fake.lookupOk = lookupOk;
        fake.adjustOk = adjustOk;
        fake.exitResult = exitOk ? 1 : 0;

        std::ostringstream out;
        RebootSystem(fakeApi, flags, out);

        QCOMPARE(fake.calls, calls);
        // fromStdString decodes UTF-8, so the error line has to be written in that encoding to
        // compare equal.
        QCOMPARE(QString::fromStdString(out.str()), output);
    }

    // The action index of ComboBox1 reaches the right request, and nothing
    // else: sleep makes no version query and no privilege change.
    void actionIndex_data()
    {
        // clang-format off
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("calls");

        QTest::newRow("0 shuts down with EWX_POWEROFF, not EWX_SHUTDOWN")
            << 0 << QStringList { versionCall, processCall, openCall, lookupCall, adjustCall, closeCall, exitCall(8) };
        QTest::newRow("1 restarts with EWX_REBOOT") << 1 << QStringList { versionCall, processCall, openCall, lookupCall, adjustCall, closeCall, exitCall(2) };
        QTest::newRow("2 runs the hidden sleep command alone") << 2 << QStringList { sleepCall };
        QTest::newRow("-1, nothing selected, requests nothing") << -1 << QStringList {};
        // The first index past the three actions; the empty list means that not even the version
        // is queried.
        QTest::newRow("3 requests nothing") << 3 << QStringList {};
        // clang-format on
    }

    void actionIndex()
    {
        QFETCH(int, index);
        QFETCH(QStringList, calls);
        std::ostringstream out;
        // Declared after the stream it is given, so it is destroyed before it.
        Win32ApiPower power(fakeApi, out);

        // Goes through the engine's dispatch instead of calling `power` directly, so the mapping
        // from index to request is tested as well.
        performPowerAction(power, index);

        QCOMPARE(fake.calls, calls);
        QVERIFY(out.str().empty());
    }

    void failedSleepIsNotReported()
    {
        fake.exitResult = 0; // would be reported, were sleep a shut-down request
        std::ostringstream out;
        Win32ApiPower power(fakeApi, out);

        // Called directly, without an index. The log must hold the shell command alone, so the
        // refusal set above has no ExitWindowsEx call to act on.
        power.suspend();

        QCOMPARE(fake.calls, QStringList { sleepCall });
        QVERIFY(out.str().empty());
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The .moc is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestRebootSystem)
#include "tst_rebootsystem.moc"
