// Start at login through the value "noktavel.exe" under the current user's
// Run key, written to and read back from the registry of the tests' own Wine
// prefix.

#include "platform/autostart/autostart_win32.h"
#include "testsupport.h"

#include <QtTest>

#include <optional>
#include <string>
#include <windows.h>

namespace {

const wchar_t runKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The value's type and text, or nothing when there is no such value.
std::optional<std::pair<DWORD, QString>> runValue()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, runKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    wchar_t data[1024] = {};
    DWORD type = 0;
    DWORD bytes = sizeof data - sizeof(wchar_t);
    const LONG result = RegQueryValueExW(key, L"noktavel.exe", nullptr, &type, reinterpret_cast<BYTE *>(data), &bytes);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return std::nullopt;
    return std::make_pair(type, QString::fromWCharArray(data));
}

void makeRunKey()
{
    HKEY key = nullptr;
    QCOMPARE(RegCreateKeyExW(HKEY_CURRENT_USER, runKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

} // namespace

class TestRunKey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Windows always has the key; a fresh Wine prefix may not.
    void init() { makeRunKey(); }

    void addWritesTheQuotedWindowsPath_data()
    {
        // clang-format off
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("stored");
        QTest::newRow("a plain path") << QStringLiteral("C:\\Tools\\noktavel.exe") << QStringLiteral("\"C:\\Tools\\noktavel.exe\"");
        QTest::newRow("blanks stay inside the quotes")
            << QStringLiteral("C:\\Program Files\\Ноктавель\\noktavel.exe")
            << QStringLiteral("\"C:\\Program Files\\Ноктавель\\noktavel.exe\"");
        QTest::newRow("Qt's slashes become backslashes") << QStringLiteral("C:/Tools/noktavel.exe") << QStringLiteral("\"C:\\Tools\\noktavel.exe\"");
        // clang-format on
    }

    void addWritesTheQuotedWindowsPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, stored);
        RunKeyAutostart autostart;
        autostart.add(path);
        const auto value = runValue();
        QVERIFY(value);
        QCOMPARE(value->first, DWORD(REG_SZ));
        QCOMPARE(value->second, stored);
    }

    void removeDeletesTheValueAndAMissingOneIsNoError()
    {
        RunKeyAutostart autostart;
        autostart.add(QStringLiteral("C:\\noktavel.exe"));
        QVERIFY(runValue());
        autostart.remove();
        QVERIFY(!runValue());
        autostart.remove();
        QVERIFY(!runValue());
    }

    void aMissingRunKeyIsAFailedWriteAndNeverMade()
    {
        QCOMPARE(RegDeleteKeyW(HKEY_CURRENT_USER, runKey), ERROR_SUCCESS);
        RunKeyAutostart autostart;
        QCOMPARE(raisedMessage([&] { autostart.add(QStringLiteral("C:\\noktavel.exe")); }),
            QStringLiteral("Failed to set data for 'noktavel.exe'"));
        HKEY key = nullptr;
        QCOMPARE(RegOpenKeyExW(HKEY_CURRENT_USER, runKey, 0, KEY_READ, &key), LONG(ERROR_FILE_NOT_FOUND));
        // Nor does removing raise then.
        autostart.remove();
    }
};

QTEST_MAIN(TestRunKey)
#include "tst_runkey.moc"
