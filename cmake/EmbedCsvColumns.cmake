# Turns the columns of a CSV table (one header line, numbers only) into C++ arrays of doubles, so
# that published tables are compiled in from resources/ and never retyped by hand.
#
#   cmake -DCSV=table.csv -DOUTPUT=table.cpp -DPREFIX=name_ -DNAMESPACE=ns -DHEADER=inc.h -P this
#
# Every column becomes `const double <PREFIX><column header>[] = {...};` in namespace NAMESPACE;
# HEADER is included first so that its declarations (with their sizes) check the row counts.

include(${CMAKE_CURRENT_LIST_DIR}/CsvTable.cmake)

read_csv_table("${CSV}")
math(EXPR lastColumn "${columnCount} - 1")

foreach(i RANGE ${lastColumn})
  set(values_${i} "")
endforeach()
set(rowCount 0)
foreach(line IN LISTS lines)
  split_csv_row("${CSV}" "${line}" ${rowCount})
  foreach(i RANGE ${lastColumn})
    list(GET cells ${i} cell)
    if(NOT cell MATCHES "^[-+]?[0-9]*\\.?[0-9]+([eE][-+]?[0-9]+)?$")
      message(FATAL_ERROR "${CSV}: row ${rowCount} has a cell that is not a number: '${cell}'")
    endif()
    string(APPEND values_${i} "    ${cell},\n")
  endforeach()
  math(EXPR rowCount "${rowCount} + 1")
endforeach()

generated_source_opening(text "${CSV}" "${HEADER}" "${NAMESPACE}")
foreach(i RANGE ${lastColumn})
  list(GET columns ${i} name)
  string(MAKE_C_IDENTIFIER "${name}" name)
  string(APPEND text "\nextern const double ${PREFIX}${name}[${rowCount}];\n")
  string(APPEND text "const double ${PREFIX}${name}[${rowCount}] = {\n${values_${i}}};\n")
endforeach()
string(APPEND text "\n}  // namespace ${NAMESPACE}\n")
write_generated_source("${OUTPUT}" "${text}")
