# Writes OUTPUT, a copy of the C interface's header INPUT as an older
# release would have had it: every record without its last member, and
# every _INIT macro without its last value. A host compiled against it
# steps through the lists of a newer library. Fails unless every record
# and every _INIT macro lost exactly one member.
#   cmake -DINPUT=velvomusic.h -DOUTPUT=older/velvomusic.h -P ShortenRecords.cmake
cmake_minimum_required(VERSION 3.20)
file(READ "${INPUT}" header)

# How many times `regex` matches `text` (the matches hold ";", which a
# CMake list would split).
function(count_matches regex text out)
  string(REGEX REPLACE "${regex}" "@MATCH@" marked "${text}")
  string(REGEX MATCHALL "@MATCH@" matches "${marked}")
  list(LENGTH matches count)
  set(${out} ${count} PARENT_SCOPE)
endfunction()

set(record "typedef struct velvo_[a-z_]+ {")
set(last_member "\n  [^\n]*;[^\n]*\n(} velvo_[a-z_]+;)")
count_matches("${record}" "${header}" records)
count_matches("${last_member}" "${header}" lasts)
if(records EQUAL 0 OR NOT records EQUAL lasts)
  message(FATAL_ERROR "${INPUT}: ${records} records, ${lasts} last members found")
endif()
string(REGEX REPLACE "${last_member}" "\n\\1" header "${header}")

set(init "#define VELVO_[A-Z_]+_INIT")
set(init_last "(#define VELVO_[A-Z_]+_INIT[^}]*), [^,}]+ }")
count_matches("${init}" "${header}" inits)
count_matches("${init_last}" "${header}" init_lasts)
if(inits EQUAL 0 OR NOT inits EQUAL init_lasts)
  message(FATAL_ERROR "${INPUT}: ${inits} _INIT macros, ${init_lasts} last values found")
endif()
string(REGEX REPLACE "${init_last}" "\\1 }" header "${header}")

file(WRITE "${OUTPUT}.part" "${header}")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
message(STATUS "older header: ${records} records and ${inits} _INIT macros one member shorter")
