args: -s f
--- in/f
one

--- stdin
%>>
%l
1,2>!
%l
--- stdout
^I^Ione$
$
^I^I^Ione$
^I$
