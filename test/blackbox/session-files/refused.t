# A file that is no sound session file is refused before anything is
# written into it, with -f, with -r -f, and in the -r search of sessionpath:
# the message says why (not a session file, another format, damaged), the
# exit status is 1, the file unchanged. The faults are those of garble.py:
# spoilt commit records, blocks named twice or beyond the end, loops,
# impossible counts with their sums put right, a cut or foreign file.
args: -G quit -c q
--- check
KOVRA=@KOVRA@
GARBLE=@SRC@/test/blackbox/session-files/garble.py
seq 1 10000 >t
# preserve keeps the session file and the buffer in it
printf '1s/^/x/\npreserve\n' | "$KOVRA" -b 512 -f good.ses -s t >/dev/null 2>&1 || true
mkdir search
: >searchwant
n=0
"$GARBLE" --list >faults
while read how reason; do
    "$GARBLE" good.ses t $how bad.ses
    case $reason in
    notsession) say() { echo "$1 is not a session file"; } ;;
    format) say() { echo "$1 is a session file of another format"; } ;;
    damaged) say() { echo "session file $1 is damaged"; } ;;
    esac
    for flags in "-f bad.ses" "-r -f bad.ses"; do
        cp bad.ses before
        st=0
        "$KOVRA" -G quit $flags -c q >out 2>err || st=$?
        if [ $st != 1 ] || ! say bad.ses | cmp -s - err || ! cmp -s bad.ses before || [ -s out ]; then
            echo "$how, $flags: status $st"; cat out err; exit 1
        fi
    done
    n=$((n + 1))
    name=$(printf 'KVR%05d.SES' $n)
    cp bad.ses search/$name
    say search/$name >>searchwant
done <faults
test $n -ge 19
# The -r search passes over every one of them, says why, and changes none.
echo "no such session" >>searchwant
cp -r search kept
st=0
SESSIONPATH=search "$KOVRA" -G quit -r -c q >out 2>err || st=$?
test $st = 1
diff searchwant err
diff -r kept search
