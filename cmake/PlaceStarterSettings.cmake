# Puts the starter settings file NK_STARTER at NK_TARGET unless something is
# already there: a fass.ini in the program folder is the user's, never replaced.
# Run with -P at build time (NK_QUIET set) and include()d at install time. The
# file stays out of the install manifest, so that uninstalling keeps it.
if(EXISTS "${NK_TARGET}" OR IS_SYMLINK "${NK_TARGET}")
    if(NOT NK_QUIET)
        message(STATUS "Keeping: ${NK_TARGET}")
    endif()
    return()
endif()
get_filename_component(nk_folder "${NK_TARGET}" DIRECTORY)
file(MAKE_DIRECTORY "${nk_folder}")
file(COPY_FILE "${NK_STARTER}" "${NK_TARGET}")
message(STATUS "Installing: ${NK_TARGET}")
