# One switch for the whole tree: every target, tests included, is built and linked with
# AddressSanitizer and UndefinedBehaviorSanitizer.
if(KELVANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz build instruments every target for coverage, so libFuzzer's guidance sees the
# readers' branches and not only the harnesses'; the harnesses link the fuzzer's main.
if(KELVANE_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
