# counts and line numbers of any size neither overflow nor walk on past the
# last line: a count beyond the end stops at the last line
args: -s f
--- in/f
<<< five.txt
--- stdin
se sw=2
4> 99999999999999999999
%p
2,3j 9999999999
%p
2d99999999999999999999999
%p
99999999999999999999:p
--- stdout
one
two
three
  four
  five
one
two three four five
one
--- stderr
bad window
--- status
1
--- check
printf '1+99999999999999999999p\n' | "@KOVRA@" -s f 2>err >/dev/null || :
grep -qx 'bad delta' err || exit 1
printf '99999999999999999999p\n' | "@KOVRA@" -s f 2>err >/dev/null || :
grep -qx 'bad line number' err
