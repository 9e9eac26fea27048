# Checks the format, the exports and the imports of the built DLL.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${OBJDUMP}" -p "${DLL}" OUTPUT_VARIABLE image COMMAND_ERROR_IS_FATAL ANY)

# The sorted texts that the one group of `pattern` matches in `text`.
function(find_all result pattern text)
    string(REGEX MATCHALL "${pattern}" matches "${text}")
    list(TRANSFORM matches REPLACE "${pattern}" "\\1")
    list(SORT matches)
    set(${result} "${matches}" PARENT_SCOPE)
endfunction()

if(NOT image MATCHES "file format pei-x86-64")
    message(SEND_ERROR "The DLL is not a PE32+ image for x86-64.")
endif()

file(READ "${CJSON_HEADER}" header)
find_all(expected "\nCJSON_PUBLIC\\([^)]*\\) *(cJSON_[A-Za-z]+)" "${header}")
list(PREPEND expected DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer)
string(REGEX MATCH "Ordinal/Name Pointer\\] Table\n(\t[^\n]+\n)+" table "${image}")
find_all(exports "\t\\[ *[0-9]+\\] ([^\n]+)" "${table}")
if(NOT exports STREQUAL expected)
    message(SEND_ERROR "The DLL exports\n${exports}\ninstead of\n${expected}")
endif()

string(TOLOWER "${image}" image)
find_all(imports "dll name: ([a-z0-9_+-]+)\\.dll" "${image}")
if(NOT imports STREQUAL "advapi32;kernel32;msvcrt;ntdll;shell32;shlwapi;ws2_32")
    message(SEND_ERROR "The DLL imports ${imports}")
endif()
