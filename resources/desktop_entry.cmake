# Writes the desktop entry from tomelog.desktop.in, naming the installed program by its full
# path, so the menu starts it whatever the PATH holds. Run with -P, or included by the install
# step, with TOMELOG_PROGRAM (the program's absolute path) and TOMELOG_ENTRY (the file to write).

# TryExec is a plain string: only its backslashes are escaped.
string(REPLACE "\\" "\\\\" TOMELOG_TRYEXEC "${TOMELOG_PROGRAM}")

# Exec is a command line: a path holding a reserved character is quoted, with ", `, $ and \
# escaped inside the quotes; a percent sign is doubled; then the string's backslashes are escaped.
set(exec "${TOMELOG_PROGRAM}")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" TOMELOG_EXEC "${exec}")

configure_file("${CMAKE_CURRENT_LIST_DIR}/tomelog.desktop.in" "${TOMELOG_ENTRY}" @ONLY)
