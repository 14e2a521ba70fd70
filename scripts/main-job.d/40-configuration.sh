# Step: install the default configuration (VnConfig.cfg) and read a setting through the item reader
# The default configuration is kept in text form (suite/vnappmgr/default-config.txt);
# VnCfgTool builds the binary VnConfig.cfg from it in the suite's data folder.
cp -f "$KOV_ROOT/suite/vnappmgr/default-config.txt" "$KOV_INSTALL_DIR/VnConfig.txt"
run_suite VnCfgTool.exe import "$KOV_INSTALL_WIN\\VnConfig.txt" "$KOV_DATA_WIN\\VnConfig.cfg"
echo "installed the default configuration as $KOV_DATA_WIN\\VnConfig.cfg"

echo "the monitors' defence levels, read through the item reader and VNAPPMGR.DLL as the modules read them:"
run_suite VnCfgTool.exe levels Kov
echo "the file monitor's prompt time-out (node 0x4002,2 item 104), in seconds:"
run_suite VnCfgTool.exe get Kov 0x4002,2 104
