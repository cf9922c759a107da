# libstickerplay, the library hosts link, and its installed package.
#
# It is made of the objects of sp_module and of every layer below it, so the one archive (or
# shared library) carries the whole module and a consumer never names an internal library. The
# system libraries those layers link are linked here; a static library leaves them to the program,
# and the package config and pkg-config file name them again as plain library files: no
# dependency's headers, CMake package or compiler language reaches a consumer.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Walks the link libraries from sp_module down: this project's static libraries give objects,
# everything else is a system dependency.
set(sp_internal "")
set(sp_system "")
function(sp_walk target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(libs ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(libs ${target} LINK_LIBRARIES)
  endif()
  if(NOT libs)
    return()
  endif()
  foreach(lib ${libs})
    if(lib MATCHES "^\\$<LINK_ONLY:(.*)>$")
      set(lib ${CMAKE_MATCH_1})
    endif()
    if(TARGET ${lib})
      get_target_property(imported ${lib} IMPORTED)
      get_target_property(libtype ${lib} TYPE)
      if(imported)
        list(APPEND sp_system ${lib})
      elseif(libtype STREQUAL "STATIC_LIBRARY" OR libtype STREQUAL "INTERFACE_LIBRARY")
        if(libtype STREQUAL "STATIC_LIBRARY" AND NOT lib IN_LIST sp_internal)
          list(APPEND sp_internal ${lib})
        endif()
        sp_walk(${lib})
      endif()
    else()
      list(APPEND sp_system ${lib})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES sp_internal)
  list(REMOVE_DUPLICATES sp_system)
  set(sp_internal ${sp_internal} PARENT_SCOPE)
  set(sp_system ${sp_system} PARENT_SCOPE)
endfunction()
set(sp_internal sp_module)
sp_walk(sp_module)

set(sp_objects "")
foreach(lib ${sp_internal})
  list(APPEND sp_objects $<TARGET_OBJECTS:${lib}>)
endforeach()
add_library(stickerplay ${sp_objects})
add_library(stickerplay::stickerplay ALIAS stickerplay)
set_target_properties(stickerplay PROPERTIES
  LINKER_LANGUAGE CXX
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  EXPORT_NAME stickerplay)
target_include_directories(stickerplay PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                              $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
foreach(lib ${sp_system})
  # The install names them itself (below), so the exported target carries none.
  target_link_libraries(stickerplay PRIVATE $<BUILD_INTERFACE:${lib}>)
endforeach()
target_compile_features(stickerplay INTERFACE cxx_std_20)
if(SP_SANITIZE)
  # An instrumented library needs the sanitizer runtimes in the program that links it.
  target_link_options(stickerplay INTERFACE -fsanitize=address,undefined)
endif()
get_target_property(sp_library_type stickerplay TYPE)
if(sp_library_type STREQUAL "SHARED_LIBRARY")
  set(sp_map ${PROJECT_SOURCE_DIR}/cmake/stickerplay.map)
  target_link_options(stickerplay PRIVATE -Wl,--no-undefined -Wl,--version-script=${sp_map})
  set_property(TARGET stickerplay APPEND PROPERTY LINK_DEPENDS ${sp_map})
endif()

# Every system library as the file the build links: pkg-config's by its shared-link flags (the
# dependency's own dependencies stay the dynamic loader's business), Boost's and libyuv's by path.
set(sp_pkg_prefixes "")
foreach(dep ${SP_MODULE_PKG_DEPS})
  string(REPLACE "=" ";" dep ${dep})
  list(GET dep 0 prefix)
  list(APPEND sp_pkg_prefixes PkgConfig::${prefix})
endforeach()
set(sp_dep_files "")
set(sp_dep_threads OFF)
foreach(lib ${sp_system})
  if(IS_ABSOLUTE "${lib}")
    list(APPEND sp_dep_files ${lib})
  elseif(lib IN_LIST sp_pkg_prefixes)
    string(REPLACE "PkgConfig::" "" prefix ${lib})
    list(APPEND sp_dep_files ${${prefix}_LINK_LIBRARIES})
  elseif(lib MATCHES "^Boost::")
    get_target_property(file ${lib} LOCATION)
    list(APPEND sp_dep_files ${file})
  elseif(lib STREQUAL "Threads::Threads")
    set(sp_dep_threads ON)
  else()
    message(FATAL_ERROR "the module links ${lib}: add it to SP_MODULE_PKG_DEPS (found through "
                        "pkg-config) or teach cmake/package.cmake its file")
  endif()
endforeach()
set(SP_DEP_NAMES "")
set(SP_DEP_DIRS "")
set(sp_pc_dirs "")
foreach(file ${sp_dep_files})
  # A bare name is a library of the toolchain itself (libm), which pkg-config named but a find
  # confined to a prefix of dependencies does not see as a file.
  if(file MATCHES "^[A-Za-z0-9_+-]+$")
    list(APPEND SP_DEP_NAMES ${file})
    continue()
  endif()
  get_filename_component(name ${file} NAME)
  get_filename_component(dir ${file} DIRECTORY)
  if(NOT name MATCHES "^lib(.+)\\.(so|a)(\\..*)?$")
    message(FATAL_ERROR "the module links ${file}, which is not named lib*.so or lib*.a")
  endif()
  list(APPEND SP_DEP_NAMES ${CMAKE_MATCH_1})
  list(APPEND SP_DEP_DIRS ${dir})
  if(NOT dir IN_LIST CMAKE_C_IMPLICIT_LINK_DIRECTORIES)
    list(APPEND sp_pc_dirs -L${dir})
  endif()
endforeach()
list(REMOVE_DUPLICATES SP_DEP_NAMES)
list(REMOVE_DUPLICATES SP_DEP_DIRS)
list(REMOVE_DUPLICATES sp_pc_dirs)
# The C++ runtime a C program's link lacks (libstdc++ and libm with GCC).
set(SP_CXX_RUNTIME ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
list(REMOVE_ITEM SP_CXX_RUNTIME ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})

install(FILES ${PROJECT_SOURCE_DIR}/include/stickerplay/stickerplay.h
              ${PROJECT_SOURCE_DIR}/include/stickerplay/module.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/stickerplay COMPONENT module)
install(TARGETS stickerplay EXPORT stickerplayTargets COMPONENT module
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
set(sp_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/stickerplay)
install(EXPORT stickerplayTargets NAMESPACE stickerplay:: DESTINATION ${sp_cmake_dir}
        COMPONENT module)

if(sp_library_type STREQUAL "STATIC_LIBRARY")
  set(SP_PACKAGE_STATIC ON)
else()
  set(SP_PACKAGE_STATIC OFF)
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/stickerplayConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/stickerplayConfig.cmake
                              INSTALL_DESTINATION ${sp_cmake_dir})
# Within a major version the C ABI only grows.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/stickerplayConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/stickerplayConfig.cmake
              ${PROJECT_BINARY_DIR}/stickerplayConfigVersion.cmake
        DESTINATION ${sp_cmake_dir} COMPONENT module)

# pkg-config: a shared library needs nothing more; a static one lists its libraries as private,
# so `pkg-config --static --cflags --libs stickerplay` links either kind. No Requires: those would
# hand on each dependency's include folders and, under --static, its own private libraries too.
if(SP_PACKAGE_STATIC)
  set(sp_pc_libs ${sp_pc_dirs})
  foreach(name ${SP_DEP_NAMES} ${SP_CXX_RUNTIME})
    list(APPEND sp_pc_libs -l${name})
  endforeach()
  if(sp_dep_threads)
    list(APPEND sp_pc_libs -pthread)
  endif()
  list(JOIN sp_pc_libs " " sp_pc_libs)
  set(SP_PC_LIBS_PRIVATE "Libs.private: ${sp_pc_libs}")
else()
  set(SP_PC_LIBS_PRIVATE "")
endif()
# Relative, so the installed tree can move (and be installed with --prefix).
file(RELATIVE_PATH SP_PC_TO_PREFIX /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
configure_file(${PROJECT_SOURCE_DIR}/cmake/stickerplay.pc.in ${PROJECT_BINARY_DIR}/stickerplay.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/stickerplay.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT module)
