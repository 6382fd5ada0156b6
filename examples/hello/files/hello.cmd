@echo off
rem Stands in for the product's program: replace it with your own in the project's files/ folder.
echo Hello, World! This program was installed by a Korvane setup.
