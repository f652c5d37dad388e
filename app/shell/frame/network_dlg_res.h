// Resource ids of the network camera settings dialog.
#pragma once

#define IDD_NETWORK 474
#define IDC_NET_AUTOMATIC 1070
#define IDC_NET_FIXED 1072
#define IDC_NET_ADDRESS 1113
#define IDC_NET_MASK 1114
#define IDC_NET_GATEWAY 1115
