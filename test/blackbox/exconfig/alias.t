# Defining, listing, running and removing aliases; "!" selectors in a table.
args: -s f
--- in/f
one
two
three
four
--- stdin
alias ll !!echo ll:
ll src
alias sel echo 1=<!1> 2=<!2> ^=<!^> $=<!$> *=<!*> 9=<!9>
sel a b c
sel
alias dflt echo file=!(main.c)1
dflt
dflt other.c
alias q1 echo !\1
q1 a.b*c
alias q2 echo !\(x.y)1
q2
alias rng echo from !< to !> all !% bang=[!?] lit=!! other=!x
rng
2,3rng!
alias x2 echo letters and digits
x2
alias echo echo [!*]
echo built-in inside its own alias
alias multi {
echo first
echo second !1
}
multi arg
alias
alias multi
alias sel
unalias x2
unalias nosuch
alias
--- stdout
ll: src
1=<a> 2=<b> ^=<a> $=<c> *=<a b c> 9=<>
1=<> 2=<> ^=<> $=<> *=<> 9=<>
file=main.c
file=other.c
a\.b\*c
x.y
from  to  all  bang=[] lit=! other=!x
from 2 to 3 all 2,3 bang=[!] lit=! other=!x
letters and digits
[built-in inside its own alias]
[first]
[second arg]
dflt      echo file=!(main.c)1
echo      echo [!*]
ll        !!echo ll:
multi     { echo first...
q1        echo !\1
q2        echo !\(x.y)1
rng       echo from !< to !> all !% bang=[!?] lit=!! other=!x
sel       echo 1=<!1> 2=<!2> ^=<!^> $=<!$> *=<!*> 9=<!9>
x2        echo letters and digits
multi {
          echo first
          echo second !1
}
sel       echo 1=<!1> 2=<!2> ^=<!^> $=<!$> *=<!*> 9=<!9>
dflt      echo file=!(main.c)1
echo      echo [!*]
ll        !!echo ll:
multi     { echo first...
q1        echo !\1
q2        echo !\(x.y)1
rng       echo from !< to !> all !% bang=[!?] lit=!! other=!x
sel       echo 1=<!1> 2=<!2> ^=<!^> $=<!$> *=<!*> 9=<!9>
