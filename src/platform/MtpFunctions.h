#pragma once

// The libmtp functions the MTP devices use, reached through one table so
// that the tests can give a libmtp of their own (a device tree in memory)
// and no test touches a USB bus. Strings and the raw-device array that these
// functions return are the caller's, freed with free().

#include <libmtp.h>

struct sMtpFunctions
{
    void (*Init)();
    LIBMTP_error_number_t (*Detect_Raw_Devices)(LIBMTP_raw_device_t** devices, int* count);
    LIBMTP_mtpdevice_t* (*Open_Raw_Device_Uncached)(LIBMTP_raw_device_t* raw);
    void (*Release_Device)(LIBMTP_mtpdevice_t* device);
    char* (*Get_Manufacturername)(LIBMTP_mtpdevice_t* device);
    char* (*Get_Modelname)(LIBMTP_mtpdevice_t* device);
    char* (*Get_Serialnumber)(LIBMTP_mtpdevice_t* device);
    char* (*Get_Friendlyname)(LIBMTP_mtpdevice_t* device);
    // Fills device->storage; 0 on success.
    int (*Get_Storage)(LIBMTP_mtpdevice_t* device, int sortBy);
    // The children of parent (LIBMTP_FILES_AND_FOLDERS_ROOT: the storage's
    // top) with their values, a list freed file by file with destroy_file_t;
    // null for none or on failure (the error stack tells).
    LIBMTP_file_t* (*Get_Files_And_Folders)(LIBMTP_mtpdevice_t* device, uint32_t storage, uint32_t parent);
    LIBMTP_file_t* (*Get_Filemetadata)(LIBMTP_mtpdevice_t* device, uint32_t id);
    void (*destroy_file_t)(LIBMTP_file_t* file);
    // 0 when the whole content went through the handler.
    int (*Get_File_To_Handler)(LIBMTP_mtpdevice_t* device, uint32_t id, MTPDataPutFunc put, void* priv,
                               LIBMTP_progressfunc_t progress, void const* data);
    LIBMTP_error_t* (*Get_Errorstack)(LIBMTP_mtpdevice_t* device);
    void (*Clear_Errorstack)(LIBMTP_mtpdevice_t* device);
};

// The library's own functions.
const sMtpFunctions& LibMtpFunctions();
