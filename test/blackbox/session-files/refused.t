# A file that is no sound session file is refused before anything is
# written into it, with -f, with -r -f, and in the -r search of sessionpath:
# the message is "no such session", the exit status 1, the file unchanged.
# The faults are those of garble.py: a bad superblock, blocks named twice or
# beyond the end, loops, impossible counts, a cut or foreign file.
args: -G quit -c q
--- in/t
one
--- check
KOVRA=@KOVRA@
GARBLE=@SRC@/test/blackbox/session-files/garble.py
seq 1 2000 >>t
# preserve keeps the session file and the buffer in it
printf '1s/^/x/\npreserve\n' | "$KOVRA" -f good.ses -s t >/dev/null 2>&1 || true
mkdir search
n=0
for how in $("$GARBLE" --list); do
    "$GARBLE" good.ses t $how bad.ses
    for flags in "-f bad.ses" "-r -f bad.ses"; do
        cp bad.ses before
        st=0
        "$KOVRA" -G quit $flags -c q >out 2>err || st=$?
        if [ $st != 1 ] || ! printf 'no such session\n' | cmp -s - err || ! cmp -s bad.ses before || [ -s out ]; then
            echo "$how, $flags: status $st"; cat out err; exit 1
        fi
    done
    n=$((n + 1))
    cp bad.ses search/$(printf 'KVR%05d.SES' $n)
done
# The -r search passes over every one of them and changes none.
cp -r search kept
st=0
SESSIONPATH=search "$KOVRA" -G quit -r -c q >out 2>err || st=$?
test $st = 1
printf 'no such session\n' | cmp - err
diff -r kept search
