# FFmpeg's libraries, found with pkg-config as one imported target where the build can have
# them: quorvel_find_libav(PREFIX module...) sets PREFIX_FOUND and makes PkgConfig::PREFIX. A
# cross build would find the build machine's libraries: there they are never found.
function(quorvel_find_libav prefix)
  set(found OFF)
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(PkgConfig)
    if(PKG_CONFIG_FOUND)
      pkg_check_modules(${prefix} IMPORTED_TARGET ${ARGN})
      set(found ${${prefix}_FOUND})
    endif()
  endif()
  set(${prefix}_FOUND ${found} PARENT_SCOPE)
endfunction()
