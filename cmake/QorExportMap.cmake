# Build-time script: writes the version script of each shared library of the system.
#
# Of the names a library's objects define in the system's namespaces, its version script gives
# - QOR_<major> the names the installed headers declare: the host app's interface;
# - QOR_<major>_PRIVATE the other names that another library of the system calls, subclasses or
#   casts to. The libraries share singletons (the notification centre, the class registry, the cookie
#   store), so these cannot be copied into each caller; the tag tells that no host may use them, as
#   GLIBC_PRIVATE does for glibc's own libraries.
# Every other name stays out of the table, whatever its visibility (std template instances, helpers
# no other library uses). The export marks still decide what is visible at all: this never makes a
# hidden name visible.
#
#   LIBRARIES     name=file of each library, separated by commas; the file lists its objects, one a line
#   HEADER_ROOTS  the public headers, relative to SOURCE_DIR, separated by colons
#   SOURCE_DIR    the tree
#   MAJOR         the release's major version
#   OUTPUT_DIR    where <name>.map goes
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/QorHeaderReach.cmake)
string(REPLACE ":" ";" HEADER_ROOTS "${HEADER_ROOTS}")
qor_header_reach("${HEADER_ROOTS}" ${SOURCE_DIR} headers)

# The names the installed headers' code uses (comments left out), kept as variables d_<name> for
# a fast lookup, and the namespaces they open inside ours.
set(nested "")
foreach(header ${headers})
  file(READ ${SOURCE_DIR}/${header} text)
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " text "${text}")
  string(REGEX REPLACE "//[^\n]*" " " text "${text}")
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" words "${text}")
  foreach(word ${words})
    set(d_${word} 1)
  endforeach()
  # The classes they define, not only name: c_<name>.
  string(REGEX MATCHALL "(class|struct)[ \t\n]+([A-Z_]+_EXPORT[ \t\n]+)?[A-Za-z_][A-Za-z0-9_]*[ \t\n]*(final[ \t\n]*)?[:{]"
    definitions "${text}")
  foreach(definition ${definitions})
    string(REGEX REPLACE "^(class|struct)[ \t\n]+([A-Z_]+_EXPORT[ \t\n]+)?([A-Za-z_][A-Za-z0-9_]*).*" "\\3" class "${definition}")
    set(c_${class} 1)
  endforeach()
  string(REGEX MATCHALL "namespace[ \t\n]+[A-Za-z_][A-Za-z0-9_:]*" opened "${text}")
  foreach(entry ${opened})
    string(REGEX REPLACE "^namespace[ \t\n]+" "" entry "${entry}")
    string(REPLACE "::" ";" entry "${entry}")
    list(APPEND nested ${entry})
  endforeach()
endforeach()
list(REMOVE_ITEM nested qor platform v2 qor_v2 inline)
list(REMOVE_DUPLICATES nested)

# A mangled name of ours: the special names' prefix (vtable, VTT, typeinfo and its name,
# construction vtable, thunks), then the nested name in qor::v2 or platform::qor_v2.
set(ours "^_Z(T[VTISC]|Th[n0-9]+_|Tv[n0-9]+_n?[0-9]+_)?N?K?(3qor2v2|8platform6qor_v2)")

# The identifier that starts a mangled name's rest (<length><identifier>), or "".
macro(leading_identifier)
  set(name "")
  if(rest MATCHES "^([0-9]+)")
    set(length ${CMAKE_MATCH_1})
    string(LENGTH "${CMAKE_MATCH_1}" digits)
    string(SUBSTRING "${rest}" ${digits} ${length} name)
    math(EXPR after "${digits} + ${length}")
    string(SUBSTRING "${rest}" ${after} -1 rest)
  endif()
endmacro()

# The global names of ours that the objects listed in `file` define (`kind` defined) or use (undefined).
function(object_names file kind out)
  file(STRINGS ${file} objects)
  if(kind STREQUAL "defined")
    set(option --defined-only)
  else()
    set(option --undefined-only)
  endif()
  execute_process(COMMAND nm ${option} -g ${objects} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on the objects of ${file}")
  endif()
  string(REGEX MATCHALL "[ \n][A-Za-z] _Z(T[VTISC]|Th[n0-9]+_|Tv[n0-9]+_n?[0-9]+_)?N?K?(3qor2v2|8platform6qor_v2)[^\n]*"
    lines "${table}")
  list(TRANSFORM lines REPLACE "^[ \n][A-Za-z] " "")
  list(REMOVE_DUPLICATES lines)
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

string(REPLACE "," ";" LIBRARIES "${LIBRARIES}")
foreach(entry ${LIBRARIES})
  string(REGEX REPLACE "=.*" "" library "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" file "${entry}")
  list(APPEND names ${library})
  set(file_${library} ${file})
  object_names(${file} defined defined_${library})
  object_names(${file} undefined used_${library})
endforeach()

foreach(library ${names})
  # What the other libraries use: u_<symbol>.
  foreach(other ${names})
    if(NOT other STREQUAL library)
      foreach(symbol ${used_${other}})
        set(u_${symbol} 1)
      endforeach()
    endif()
  endforeach()
  set(public "")
  set(private "")
  foreach(symbol ${defined_${library}})
    string(REGEX MATCH "${ours}" prefix "${symbol}")
    set(prefix_kind "${CMAKE_MATCH_1}")
    string(LENGTH "${prefix}" prefix)
    string(SUBSTRING "${symbol}" ${prefix} -1 rest)
    leading_identifier()
    # A name in a namespace of ours is told by its first name inside that namespace.
    if(name IN_LIST nested)
      leading_identifier()
    endif()
    # A class's names (its members, type information, vtable) are the interface when an installed
    # header defines the class and, for a member, names the member; a free function or variable
    # when an installed header names it.
    set(declared FALSE)
    if(DEFINED c_${name})
      set(declared TRUE)
      string(REGEX REPLACE "^(B5cxx11)+" "" member "${rest}")
      if((prefix_kind STREQUAL "" OR prefix_kind MATCHES "^T[hv]") AND member MATCHES "^[0-9]")
        set(rest "${member}")
        leading_identifier()
        if(NOT DEFINED d_${name})
          set(declared FALSE)
        endif()
      endif()
    elseif(prefix_kind STREQUAL "" AND name AND DEFINED d_${name} AND NOT rest MATCHES "^(B5cxx11)*([0-9]|C[1-5]|D[0-5])")
      set(declared TRUE)
    endif()
    if(declared)
      list(APPEND public ${symbol})
    elseif(DEFINED u_${symbol})
      list(APPEND private ${symbol})
    endif()
  endforeach()
  foreach(other ${names})
    foreach(symbol ${used_${other}})
      unset(u_${symbol})
    endforeach()
  endforeach()
  list(SORT public)
  list(SORT private)
  # One name a line, each ended by a semicolon.
  foreach(node public private)
    if(${node})
      list(JOIN ${node} ";\n    " ${node})
      string(APPEND ${node} ";\n")
    endif()
  endforeach()
  set(text "/* Written by cmake/QorExportMap.cmake. */\nQOR_${MAJOR} {\n  global:\n    ${public}  local:\n    *;\n};\n")
  if(private)
    string(APPEND text "QOR_${MAJOR}_PRIVATE {\n  global:\n    ${private}} QOR_${MAJOR};\n")
  endif()
  # Written only when it changes, so that an unchanged table links nothing again.
  file(CONFIGURE OUTPUT ${OUTPUT_DIR}/${library}.map CONTENT "${text}" @ONLY)
endforeach()
cmake_policy(POP)
