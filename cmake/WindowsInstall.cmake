# What the Windows installer holds besides the programs (which lib/ and verify/ install into the
# install folder itself): the example settings and the README. scripts/windows adds the DLLs and
# Qt's plugins the programs need, then makes the installer with NSIS (packaging/windows/).

install(FILES config/counter.example.ini DESTINATION .)
install(FILES README.md DESTINATION .)
