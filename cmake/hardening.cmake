# The hardening Debian builds its packages with (a stack protector, fortified string and
# memory functions, format checks, relocations read-only and bound at start), as
# dpkg-buildflags gives it under DEB_BUILD_MAINT_OPTIONS=hardening=+all, for the whole
# build: `make package` packs this build's binary, and the tests run what it ships.
# Asked from the source folder, so that its path map names the sources by their place
# in the checkout, as in a Debian package build.
option(DOVRENIK_HARDENING "Compile and link with the hardening flags of dpkg-buildflags" ON)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DOVRENIK_HARDENING AND DPKG_BUILDFLAGS)
  foreach(kind CFLAGS CXXFLAGS CPPFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${kind}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE hardening_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  string(APPEND CMAKE_C_FLAGS " ${hardening_CPPFLAGS} ${hardening_CFLAGS}")
  string(APPEND CMAKE_CXX_FLAGS " ${hardening_CPPFLAGS} ${hardening_CXXFLAGS}")
  foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${hardening_LDFLAGS}")
  endforeach()
elseif(DOVRENIK_HARDENING)
  message(WARNING "dpkg-buildflags (package dpkg-dev) not found: built without hardening flags")
endif()
