# A module is one folder of sources (with its family sub-folders) compiled into one static
# library. Sources are globbed so that adding a file needs no edit here; each folder's
# library only compiles its own files, so a half-written file elsewhere cannot break it.
# DEPS names exactly the modules whose headers the folder includes: scripts/check-layers
# holds the two to each other and to the order of the layers.
function(dovrenik_module name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  # Generators of checked-in tables are programs of their own, not part of the module.
  list(FILTER sources EXCLUDE REGEX "/tools/")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One GoogleTest executable per test folder (with its sub-folders), registered with CTest.
function(dovrenik_tests name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE DOVRENIK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             DOVRENIK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  include(GoogleTest)
  # What the code keeps in the per-user cache (the FFT wisdom) stays in the build folder.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}"
                       ENVIRONMENT "XDG_CACHE_HOME=${PROJECT_BINARY_DIR}/test-cache")
endfunction()
