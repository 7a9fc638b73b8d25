/* A plain Win32 top-level window that answers the end-of-session question as
 * it is told and writes down what it is asked, so a test can see that another
 * program's shut-down request reaches the other programs of the session and
 * that one of them can hold it up.
 *
 *   endsession_window.exe <log file> refuse|agree
 *
 * Log lines: "ready", "query lParam=<hex>" for WM_QUERYENDSESSION and
 * "end wParam=<n> lParam=<hex>" for WM_ENDSESSION. */

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#include <stdio.h>
#include <string.h>
#include <windows.h>

static FILE *logFile;
static BOOL refuse;

static void note(const char *line)
{
    fputs(line, logFile);
    fputc('\n', logFile);
    fflush(logFile);
}

static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    char line[96];
    switch (msg) {
    case WM_QUERYENDSESSION:
        snprintf(line, sizeof line, "query lParam=0x%llx", (unsigned long long)lParam);
        note(line);
        return refuse ? FALSE : TRUE;
    case WM_ENDSESSION:
        snprintf(line, sizeof line, "end wParam=%u lParam=0x%llx", (unsigned)wParam, (unsigned long long)lParam);
        note(line);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show)
{
    (void)previous;
    (void)commandLine;
    int argc = 0;
    LPWSTR *argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 3)
        return 2;
    refuse = wcscmp(argv[2], L"refuse") == 0;
    logFile = _wfopen(argv[1], L"a");
    if (!logFile)
        return 3;

    WNDCLASSW wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"NkEndSessionWindow";
    if (!RegisterClassW(&wc))
        return 4;
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, refuse ? L"nk-refuses" : L"nk-agrees", WS_OVERLAPPEDWINDOW, 10,
        400, 240, 80, NULL, NULL, instance, NULL);
    if (!hwnd)
        return 5;
    ShowWindow(hwnd, show);
    note("ready");

    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    fclose(logFile);
    return 0;
}
