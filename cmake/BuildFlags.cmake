# The flags every build of the project takes, whatever its type or preset.

# An error line's location is looked up in the build tree's copy of a
# program (addr2line), so every build carries the line table; the installed
# programs are stripped of it.
add_compile_options(-g)
