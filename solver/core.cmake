# solver_core: the numerical core. Standard library and threads only.
find_package(Threads REQUIRED)

set(_core ${CMAKE_CURRENT_LIST_DIR}/core)
add_library(solver_core STATIC
    ${CMAKE_CURRENT_LIST_DIR}/linear_system.h ${CMAKE_CURRENT_LIST_DIR}/progress.h
    ${_core}/solve.cpp
    ${_core}/screen.cpp ${_core}/screen.h
    ${_core}/lu.cpp ${_core}/lu.h
    ${_core}/gemm.cpp ${_core}/gemm.h
    ${_core}/pack.cpp ${_core}/pack.h
    ${_core}/thread_pool.cpp ${_core}/thread_pool.h
    ${_core}/dispatch.cpp ${_core}/kernels.h ${_core}/steps.inl
    ${_core}/kernel_ref_6x8.cpp
)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
    target_sources(solver_core PRIVATE ${_core}/kernel_avx2_fma_6x8.cpp)
    # Only this file may use AVX2; it runs after the CPU check.
    set_source_files_properties(${_core}/kernel_avx2_fma_6x8.cpp PROPERTIES
        COMPILE_OPTIONS "-mavx2;-mfma")
else()
    target_sources(solver_core PRIVATE ${_core}/no_avx2.cpp)
endif()
target_include_directories(solver_core PUBLIC ${PROJECT_SOURCE_DIR})
# Nothing here for Qt's code generators, even when the project has them on.
set_target_properties(solver_core PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_link_libraries(solver_core PUBLIC Threads::Threads)
# The results are defined operation by operation: no contraction, no fast-math.
target_compile_options(solver_core PRIVATE -ffp-contract=off -fno-fast-math)
unset(_core)
