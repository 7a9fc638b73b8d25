# Runs at install time, when the real prefix is known: links the launcher into
# bin/ and writes the menu entry naming the executable by its full path.
# Expects NK_PROGRAM_DIR, NK_BINDIR, NK_DATADIR and NK_DESKTOP_IN. A staged
# install (DESTDIR) writes under the stage, while the link and the entry name
# the executable where it will finally live.
set(exe "${CMAKE_INSTALL_PREFIX}/${NK_PROGRAM_DIR}/noktavel")
set(bindir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${NK_BINDIR}")
set(desktop "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${NK_DATADIR}/applications/org.example.noktavel.desktop")

file(MAKE_DIRECTORY "${bindir}")
file(CREATE_LINK "${exe}" "${bindir}/noktavel" SYMBOLIC)
message(STATUS "Installing: ${bindir}/noktavel -> ${exe}")

# Exec quoted by the Desktop Entry rules: inside the quotes \ " ` $ take a
# backslash, and the file format doubles every backslash once more; % is %%.
set(quoted "${exe}")
string(REPLACE "\\" "\\\\\\\\" quoted "${quoted}")
string(REPLACE "\"" "\\\\\"" quoted "${quoted}")
string(REPLACE "`" "\\\\`" quoted "${quoted}")
string(REPLACE "$" "\\\\$" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
set(NK_EXEC "${quoted}")
configure_file("${NK_DESKTOP_IN}" "${desktop}" @ONLY)
message(STATUS "Installing: ${desktop}")

list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${bindir}/noktavel" "${desktop}")
