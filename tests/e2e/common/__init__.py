"""What the end-to-end suites share: the case style and the runner (cases),
commands and waiting (process), the X display and its windows (x11),
screenshots (screen), a copy of a program in a folder of its own with its
answer file (launch), and the cases both programs share, written once over a
driver each suite gives for its program (shared_cases).

A suite imports it as `common` after putting tests/e2e on sys.path.
Standard library only.
"""
