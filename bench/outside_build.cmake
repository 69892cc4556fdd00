# Given as CMAKE_PROJECT_INCLUDE by bench/run.py while the top-level
# CMakeLists.txt does not add bench/ itself: bench/CMakeLists.txt is then
# read once the top-level file has been read to its end, when the program's
# source list and targets exist. (A deferred call may not add a
# subdirectory, so it is included; it names its files by its own folder.)
# The call's arguments are only read when it runs, so the path is fixed now.
set(PELCOR_BENCH_LIST ${CMAKE_CURRENT_LIST_DIR}/CMakeLists.txt)
cmake_language(EVAL CODE "cmake_language(DEFER CALL include [[${PELCOR_BENCH_LIST}]])")
