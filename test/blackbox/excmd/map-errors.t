# map and abbreviate need a right side once they have a left side; the
# commands that take one away need a left side; taking away what is not
# there fails. Each line runs in a kovra of its own; the error stops it.
args: -G quit -c q
--- check
for cmd in 'map x' 'abbreviate x' 'unmap' 'unabbreviate' 'break' 'unbreak' \
    'unmap x' 'map x dd|unmap! x' 'unabbreviate teh' 'map! teh the|unabbreviate teh' \
    'break nosuch'; do
    st=0
    printf '%s\n' "$cmd" | @KOVRA@ -s >/dev/null 2>err || st=$?
    printf '%s: %s %s\n' "$cmd" "$st" "$(cat err)"
done >got
cat >want <<'END'
map x: 1 missing rhs
abbreviate x: 1 missing rhs
unmap: 1 missing lhs
unabbreviate: 1 missing lhs
break: 1 missing lhs
unbreak: 1 missing lhs
unmap x: 1 x is not mapped
map x dd|unmap! x: 1 x is not mapped
unabbreviate teh: 1 teh is not an abbreviation
map! teh the|unabbreviate teh: 1 teh is not an abbreviation
break nosuch: 1 nosuch is not mapped
END
diff want got
