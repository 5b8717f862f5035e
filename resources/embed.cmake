# Built-in resources: the dialog script(s) and the icon pictures, turned into C++ byte
# arrays in the build folder. Included by the top-level CMakeLists.txt; run with -P
# (EMBED_OUTPUT, EMBED_ROOT, EMBED_FILES set) it writes the generated source itself.

if(CMAKE_SCRIPT_MODE_FILE)
  # format of the generated file: one array per resource, then a table of
  # { name relative to resources/, bytes, size } that embedded_resources.cpp searches.
  set(body "// Generated from resources/ by resources/embed.cmake; do not edit.\n")
  string(APPEND body "#include \"platform/resources/embedded_resources.h\"\n\nnamespace {\n")
  set(table "")
  set(index 0)
  foreach(file IN LISTS EMBED_FILES)
    file(RELATIVE_PATH name "${EMBED_ROOT}" "${file}")
    file(READ "${file}" hex HEX)
    file(SIZE "${file}" size)
    # 24 bytes a line
    string(REGEX REPLACE "(................................................)" "\\1\n" hex "${hex}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    # a trailing zero, not counted in the size, keeps text resources terminated
    string(APPEND body "const unsigned char kResource${index}[] = {\n${bytes}0x00};\n")
    string(APPEND table "    {\"${name}\", kResource${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  string(APPEND body "}  // namespace\n\nconst EmbeddedResource kEmbeddedResources[] = {\n${table}")
  string(APPEND body "    {nullptr, nullptr, 0},\n};\n")
  file(WRITE "${EMBED_OUTPUT}.new" "${body}")
  file(COPY_FILE "${EMBED_OUTPUT}.new" "${EMBED_OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${EMBED_OUTPUT}.new")
  return()
endif()

file(GLOB TOMELOG_EMBEDDED_FILES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/*.rc
  ${CMAKE_CURRENT_LIST_DIR}/*.h
  ${CMAKE_CURRENT_LIST_DIR}/icons/*.xpm)
list(SORT TOMELOG_EMBEDDED_FILES)
set(TOMELOG_EMBEDDED_OUTPUT ${CMAKE_BINARY_DIR}/generated/embedded_resources_data.cpp)
add_custom_command(
  OUTPUT ${TOMELOG_EMBEDDED_OUTPUT}
  COMMAND ${CMAKE_COMMAND}
          -DEMBED_OUTPUT=${TOMELOG_EMBEDDED_OUTPUT}
          -DEMBED_ROOT=${CMAKE_CURRENT_LIST_DIR}
          "-DEMBED_FILES=${TOMELOG_EMBEDDED_FILES}"
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${TOMELOG_EMBEDDED_FILES} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Embedding the dialog templates and icons"
  VERBATIM)
set(TOMELOG_EMBEDDED_SOURCES ${TOMELOG_EMBEDDED_OUTPUT})
