# kep_exact_floating_point(target scope): every floating-point operation of the target's code is
# rounded on its own (no fused multiply-add, no fast-math, SSE2 instead of the x87's extended
# precision on 32-bit x86). scope is PRIVATE for a compiled target, INTERFACE for a header-only one.
function(kep_exact_floating_point target scope)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} ${scope} -ffp-contract=off -fno-fast-math)
    # Emscripten names its processor x86, but WebAssembly has no x87: its doubles are IEEE.
    if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$"
        AND NOT EMSCRIPTEN)
      target_compile_options(${target} ${scope} -msse2 -mfpmath=sse)
    endif()
  endif()
endfunction()
