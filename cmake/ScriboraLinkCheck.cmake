# cmake -DBINARY=<file> -DFORBIDDEN=<regex> -P ScriboraLinkCheck.cmake
# Fails when BINARY loads, at any depth, a shared library whose name matches FORBIDDEN
# (e.g. "Qt6Widgets|Qt6Network"): run by ctest to keep a library's link closure what it says.
execute_process(COMMAND ldd ${BINARY} OUTPUT_VARIABLE loaded RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ldd ${BINARY} failed (${rc})")
endif()
string(REGEX MATCHALL "lib(${FORBIDDEN})[^ \t\n]*" found "${loaded}")
if(found)
    list(REMOVE_DUPLICATES found)
    list(JOIN found ", " found)
    message(FATAL_ERROR "${BINARY} loads ${found}")
endif()
