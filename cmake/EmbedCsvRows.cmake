# Turns the rows of a CSV table (one header line; numbers and plain texts) into one C++ array of
# records, so that a published table with names is compiled in from resources/ and never retyped.
#
#   cmake -DCSV=table.csv -DOUTPUT=table.cpp -DTYPE=Record -DARRAY=kTable -DNAMESPACE=ns
#         -DHEADER=inc.h -P this
#
# Row i becomes `{cell, cell, ...}` of `const TYPE ARRAY[rowCount]` in namespace NAMESPACE, the
# cells in column order (so TYPE lists its fields in the CSV's column order); a cell that is not a
# number becomes a string literal. HEADER is included first so that its declaration checks the
# row count. Texts may not hold commas, quotes or backslashes.

include(${CMAKE_CURRENT_LIST_DIR}/CsvTable.cmake)

read_csv_table("${CSV}")

set(rows "")
set(rowCount 0)
foreach(line IN LISTS lines)
  if(line MATCHES "[\"\\\\]")
    message(FATAL_ERROR "${CSV}: row ${rowCount} holds a quote or a backslash")
  endif()
  split_csv_row("${CSV}" "${line}" ${rowCount})
  set(record "")
  foreach(cell IN LISTS cells)
    string(STRIP "${cell}" cell)
    if(NOT cell MATCHES "^[-+]?[0-9]*\\.?[0-9]+([eE][-+]?[0-9]+)?$")
      set(cell "\"${cell}\"")
    endif()
    if(record STREQUAL "")
      set(record "${cell}")
    else()
      string(APPEND record ", ${cell}")
    endif()
  endforeach()
  string(APPEND rows "    {${record}},\n")
  math(EXPR rowCount "${rowCount} + 1")
endforeach()

generated_source_opening(text "${CSV}" "${HEADER}" "${NAMESPACE}")
string(APPEND text "\nextern const ${TYPE} ${ARRAY}[${rowCount}];\n")
string(APPEND text "const ${TYPE} ${ARRAY}[${rowCount}] = {\n${rows}};\n")
string(APPEND text "\n}  // namespace ${NAMESPACE}\n")
write_generated_source("${OUTPUT}" "${text}")
