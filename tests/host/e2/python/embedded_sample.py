# Compiled at build time for embedded_test.cpp; the scope it runs in gives `refuse`.

def double(x):
    return 2 * x


if refuse:
    raise LookupError("refused as asked")
