# solver_core: the numerical core. Standard library and threads only.
find_package(Threads REQUIRED)

add_library(solver_core STATIC
    ${CMAKE_CURRENT_LIST_DIR}/linear_system.h
    ${CMAKE_CURRENT_LIST_DIR}/core/solve.cpp
)
target_include_directories(solver_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(solver_core PUBLIC Threads::Threads)
# The results are defined operation by operation: no contraction, no fast-math.
target_compile_options(solver_core PRIVATE -ffp-contract=off -fno-fast-math)
