# Our own targets build with every warning as an error; dependencies keep their own flags.
function(kiv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
