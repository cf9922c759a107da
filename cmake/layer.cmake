# sp_publish_headers(target): the target's folder becomes visible, under its path below src/, to
# the target and to whatever links it, and to nothing else. Each library gets a view folder in the
# build tree holding one link, to its own folder; since a library's view travels with its link,
# a file sees exactly the headers of the libraries its library links, and an include that points
# up the layers does not compile.
function(sp_publish_headers name)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(view ${PROJECT_BINARY_DIR}/include_views/${name})
  get_filename_component(parent ${view}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${view}/${rel})
    # A file system without links gets a copy, renewed at each configure.
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${view}/${rel} SYMBOLIC COPY_ON_ERROR)
  endif()
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${view}>)
endfunction()

# sp_layer(name PUBLIC_DEPS ... PRIVATE_DEPS ...): a static library of every .cpp below the
# calling folder, seeing its own headers and those of its dependencies only.
function(sp_layer name)
  cmake_parse_arguments(L "" "" "PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)  # a layer that has no code yet
    set(srcs ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${srcs} "")
  endif()
  add_library(${name} STATIC ${srcs})
  sp_publish_headers(${name})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC_DEPS} PRIVATE ${L_PRIVATE_DEPS})
endfunction()
