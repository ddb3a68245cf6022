# Dumps a binary libime table into its text form:
#   cmake -DTABLEDICT=<libime_tabledict> -DTABLE=<x.main.dict> -DOUT=<x.txt> -P dump_libime_table.cmake
# The dump goes to a temporary name first: a failed run leaves no file under
# the real name, so the next build runs it again.
foreach(var TABLEDICT TABLE OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "dump_libime_table: -D${var}= is required")
  endif()
endforeach()
execute_process(COMMAND ${TABLEDICT} -d ${TABLE} ${OUT}.tmp
  RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT}.tmp)
  message(FATAL_ERROR "libime_tabledict could not dump ${TABLE} (Debian package libime-data): ${result} ${error}")
endif()
file(RENAME ${OUT}.tmp ${OUT})
