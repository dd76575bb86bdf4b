# The open interface is not built yet: chosen by name it says so and start-up
# ends before any file is loaded.
args: -G open file
--- in/file
text
--- stderr
the open interface is not available in this build
