# What the CSV embedding scripts share: reading a table with one header line, and writing the
# generated source so that an unchanged table rebuilds nothing.

# Sets `lines` (the rows after the header, stripped, blank ones dropped), `columns` (the header's
# names) and `columnCount`.
macro(read_csv_table csv)
  file(STRINGS "${csv}" allLines)
  list(POP_FRONT allLines header)
  string(STRIP "${header}" header)
  string(REPLACE "," ";" columns "${header}")
  list(LENGTH columns columnCount)
  set(lines "")
  foreach(line IN LISTS allLines)
    string(STRIP "${line}" line)
    if(NOT line STREQUAL "")
      list(APPEND lines "${line}")
    endif()
  endforeach()
endmacro()

# Sets `cells` to the cells of line, row number `row` of csv; a row of other than columnCount
# cells stops the build.
function(split_csv_row csv line row)
  string(REPLACE "," ";" cells "${line}")
  list(LENGTH cells cellCount)
  if(NOT cellCount EQUAL columnCount)
    message(FATAL_ERROR "${csv}: row ${row} has ${cellCount} cells, expected ${columnCount}")
  endif()
  set(cells "${cells}" PARENT_SCOPE)
endfunction()

# Sets `var` to the opening of a source generated from csv: a note, the include of header and
# the opening of namespace.
function(generated_source_opening var csv header namespace)
  get_filename_component(csvName "${csv}" NAME)
  set(text "// Generated at build time from ${csvName}; edit the table, not this file.\n")
  string(APPEND text "#include \"${header}\"\n\nnamespace ${namespace} {\n")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# Writes text to output, leaving the file (and its time stamp) alone when it is unchanged.
function(write_generated_source output text)
  file(WRITE "${output}.tmp" "${text}")
  file(COPY_FILE "${output}.tmp" "${output}" ONLY_IF_DIFFERENT)
  file(REMOVE "${output}.tmp")
endfunction()
