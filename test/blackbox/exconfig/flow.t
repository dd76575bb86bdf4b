# if, then, else, try, while, do and eval, with the loop state of each level.
args: -s
--- stdin
if 1
then echo if 1: then
else echo if 1: else
if 0
then echo if 0: then
else echo if 0: else
if ""
else echo empty text is false
try source nosuchfile
then echo try failed: then
else echo try failed: else
try echo inside try
then echo try succeeded: then
if 1
then if 0
else echo the inner if does not reach this level
then echo then inherits the flag and cannot change it
let i=0
while i<3
do let i=i+1
calc i
while i>10
do
echo a false condition runs no bare do
let i=0
while i<2
do {
let i=i+1
let j=0
while j<2
do let j=j+1
calc i*10+j
}
calc i
eval echo (i*7)
eval let report=(report*2)
calc report
let n=0
while n<3
do {
let n=n+1
error body (n) fails
}
echo not reached
--- stdout
if 1: then
if 0: else
empty text is false
try failed: else
inside try
try succeeded: then
then inherits the flag and cannot change it
3
a false condition runs no bare do
12
22
2
14
10
--- stderr
body 1 fails
body 2 fails
body 3 fails
--- status
1
