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

# The stb implementation units are third-party code with known benign shifts of negative
# values; they keep AddressSanitizer but not UndefinedBehaviorSanitizer.
set(KELVANE_THIRD_PARTY_SANITIZE "")
if(KELVANE_SANITIZE)
    set(KELVANE_THIRD_PARTY_SANITIZE -fno-sanitize=undefined)
endif()
