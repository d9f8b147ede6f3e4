# KR_DEBIAN_FLAGS: build with Debian's build flags, as a Debian package is
# built: dpkg-buildflags' CXXFLAGS and CPPFLAGS (optimisation, stack
# protector, _FORTIFY_SOURCE, format checks) and LDFLAGS (relro), with every
# hardening feature on (bind now too) unless DEB_BUILD_MAINT_OPTIONS says
# otherwise. They come before the build type's flags, which follow them on
# the command line.
option(KR_DEBIAN_FLAGS "Build with Debian's build flags (dpkg-buildflags, all hardening)" OFF)
if(KR_DEBIAN_FLAGS)
  find_program(KR_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  set(maint "$ENV{DEB_BUILD_MAINT_OPTIONS}")
  if(maint STREQUAL "")
    set(maint "hardening=+all")
  endif()
  foreach(var CXXFLAGS CPPFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=${maint} ${KR_DPKG_BUILDFLAGS} --get ${var}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE deb_${var} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  string(APPEND CMAKE_CXX_FLAGS " ${deb_CXXFLAGS} ${deb_CPPFLAGS}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${deb_LDFLAGS}")
  message(STATUS "Debian build flags: ${deb_CXXFLAGS} ${deb_CPPFLAGS}; linker: ${deb_LDFLAGS}")
endif()
