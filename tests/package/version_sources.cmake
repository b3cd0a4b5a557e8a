# The page's package files carry the version too (npm keeps one); they must say what
# config/app.json, the one source, says. Usage: cmake -DSOURCE_DIR=... -P version_sources.cmake
file(READ ${SOURCE_DIR}/config/app.json app)
file(READ ${SOURCE_DIR}/ui/package.json package)
file(READ ${SOURCE_DIR}/ui/package-lock.json lock)
string(JSON expected GET "${app}" version)
string(JSON package_version GET "${package}" version)
string(JSON lock_version GET "${lock}" version)
string(JSON lock_root_version GET "${lock}" packages "" version)

set(problems "")
foreach(place IN ITEMS "ui/package.json version=${package_version}"
                       "ui/package-lock.json version=${lock_version}"
                       "ui/package-lock.json packages[\"\"].version=${lock_root_version}")
  string(REGEX REPLACE "^.*=" "" found "${place}")
  if(NOT found STREQUAL expected)
    string(APPEND problems "\n  ${place}")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "config/app.json says version ${expected}, but:${problems}")
endif()
