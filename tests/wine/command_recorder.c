/* Stands in for a system program (rundll32.exe) inside a test's own Wine
 * prefix: it does nothing but append its command line, as UTF-8, to
 * <its own name>.log beside itself, so a test sees exactly what was run and
 * nothing reaches the real program. */

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show)
{
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    wchar_t path[MAX_PATH + 8];
    DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return 2;
    wcscpy(path + n, L".log");

    const wchar_t *line = GetCommandLineW();
    int bytes = WideCharToMultiByte(CP_UTF8, 0, line, -1, NULL, 0, NULL, NULL);
    char *utf8 = (char *)HeapAlloc(GetProcessHeap(), 0, bytes > 0 ? bytes : 1);
    if (!utf8 || WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, bytes, NULL, NULL) <= 0)
        return 3;
    FILE *f = _wfopen(path, L"ab");
    if (!f)
        return 4;
    fprintf(f, "%s\n", utf8);
    fclose(f);
    return 0;
}
