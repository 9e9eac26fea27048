# The third-party libraries, built from source and linked statically. The scripts unpack Debian's
# source packages into build/sources; set a cache variable to use a copy of your own.

function(source_folder variable default marker)
    set(${variable} "${default}" CACHE PATH "The folder that holds ${marker}")
    if(NOT EXISTS "${${variable}}/${marker}")
        message(FATAL_ERROR
            "There is no ${marker} in ${${variable}}. Run scripts/test, or set ${variable}.")
    endif()
endfunction()

set(sources "${PROJECT_SOURCE_DIR}/build/sources")
source_folder(TARNWATCH_LOG4CPLUS_DIR "${sources}/log4cplus" include/log4cplus/logger.h)
source_folder(TARNWATCH_SQLITE_DIR "${sources}/sqlite3/amalgamation" sqlite3.c)
source_folder(TARNWATCH_JSON_DIR "${sources}/nlohmann-json3" include/nlohmann/json.hpp)
source_folder(TARNWATCH_BOOST_DIR "${sources}/boost1.74" libs/filesystem/src/path.cpp)
source_folder(TARNWATCH_CJSON_DIR "${sources}/cjson" cJSON.c)
source_folder(TARNWATCH_GOOGLETEST_DIR /usr/src/googletest googlemock/CMakeLists.txt)

set(BUILD_SHARED_LIBS OFF CACHE INTERNAL "")

# log4cplus. It neither starts threads nor initialises itself: the DLL can be unloaded, and loading
# it runs under the loader lock.
set(LOG4CPLUS_ENABLE_THREAD_POOL OFF CACHE INTERNAL "")
set(LOG4CPLUS_REQUIRE_EXPLICIT_INITIALIZATION ON CACHE INTERNAL "")
set(LOG4CPLUS_ENABLE_DECORATED_LIBRARY_NAME OFF CACHE INTERNAL "")
set(LOG4CPLUS_BUILD_LOGGINGSERVER OFF CACHE INTERNAL "")
set(LOG4CPLUS_BUILD_TESTING OFF CACHE INTERNAL "")
set(WITH_UNIT_TESTS OFF CACHE INTERNAL "")
set(UNICODE ON CACHE INTERNAL "")
add_subdirectory("${TARNWATCH_LOG4CPLUS_DIR}" log4cplus EXCLUDE_FROM_ALL SYSTEM)
# Without this it narrows file names, and a log folder with non-ASCII characters is never found.
target_compile_definitions(log4cplus PUBLIC LOG4CPLUS_FSTREAM_ACCEPTS_WCHAR_T)

add_library(sqlite STATIC "${TARNWATCH_SQLITE_DIR}/sqlite3.c")
target_include_directories(sqlite SYSTEM PUBLIC "${TARNWATCH_SQLITE_DIR}")
target_compile_definitions(sqlite PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION)

add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE "${TARNWATCH_JSON_DIR}/include")

# A Boost release has its headers at the top; Debian's source has them in each library's folder.
set(boost_headers assert config container_hash core detail filesystem io iterator mpl predef
    preprocessor smart_ptr static_assert system throw_exception type_traits utility winapi)
list(TRANSFORM boost_headers REPLACE ".+" "${TARNWATCH_BOOST_DIR}/libs/\\0/include")
file(GLOB boost_sources "${TARNWATCH_BOOST_DIR}/libs/filesystem/src/*.cpp")
add_library(boost_filesystem STATIC ${boost_sources})
target_include_directories(boost_filesystem SYSTEM PUBLIC "${TARNWATCH_BOOST_DIR}" ${boost_headers})

# An object library, because nothing calls it: all of it is linked in to be exported.
add_library(cjson OBJECT "${TARNWATCH_CJSON_DIR}/cJSON.c")

set(INSTALL_GTEST OFF CACHE INTERNAL "")
add_subdirectory("${TARNWATCH_GOOGLETEST_DIR}" googletest EXCLUDE_FROM_ALL SYSTEM)
