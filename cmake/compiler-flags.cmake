# Warnings and floating-point rules for every target, per compiler. The
# formulas must give the same bits on every CPU: no contraction into fused
# multiply-add, no fast-math reassociation. Needs the options VANTREL_WERROR
# and VANTREL_SANITIZE.
if(MSVC)
    # /fp:precise does not reassociate, and since Visual Studio 2022 (17.0,
    # compiler 19.30) it does not contract either unless /fp:contract is
    # given, which it is not; before that /fp:precise contracted, with no
    # option to stop it. /Zc:__cplusplus makes __cplusplus tell C++20, as
    # Qt's headers expect.
    if(MSVC_VERSION LESS 1930)
        message(FATAL_ERROR "Visual Studio 2022 or later is needed: the compilers before it "
                            "contract floating-point operations under /fp:precise")
    endif()
    add_compile_options(/fp:precise /W4 /permissive- /utf-8 /Zc:__cplusplus)
    if(VANTREL_WERROR)
        add_compile_options(/WX)
    endif()
    if(VANTREL_SANITIZE)
        if(NOT VANTREL_SANITIZE STREQUAL "address")
            message(FATAL_ERROR "MSVC has the address sanitizer only (VANTREL_SANITIZE=address)")
        endif()
        add_compile_options(/fsanitize=address)
    endif()
else()
    add_compile_options(-ffp-contract=off -fno-fast-math -Wall -Wextra -Wpedantic)
    if(VANTREL_WERROR)
        add_compile_options(-Werror)
    endif()
    if(VANTREL_SANITIZE)
        add_compile_options(-fsanitize=${VANTREL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
        add_link_options(-fsanitize=${VANTREL_SANITIZE})
    endif()
endif()
