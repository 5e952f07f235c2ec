# Flags shared by every target.
#
# Floating point is part of the contract: the host and the ARM build must give
# the same bits, so products are never fused into multiply-adds and no
# value-changing optimisation (-ffast-math and its parts) is ever enabled.

add_compile_options(-ffp-contract=off -fno-fast-math -Wall -Wextra -Wshadow)
if(ZANDREL_WERROR)
  add_compile_options(-Werror)
endif()

if(ZANDREL_SANITIZE)
  add_compile_options(-fsanitize=${ZANDREL_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${ZANDREL_SANITIZE})
endif()

# The plug-in itself: no C++ runtime, nothing visible but the listed names.
set(ZANDREL_PLUGIN_CXX_FLAGS -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -fno-asynchronous-unwind-tables -fvisibility=hidden -fvisibility-inlines-hidden)
