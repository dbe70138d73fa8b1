#pragma once
// Message ids of the pad. Master ids lie strictly between M2S_First and M2S_Last, slave ids
// strictly between S2M_First and S2M_Last.

namespace Orvex {
namespace RPC {

enum RpcMessageId : int
{
    M2S_First = 1,
    M2S_None = 2,  // the code of a fresh pad: the master wrote last, nothing waits
    M2S_Init = 3,
    M2S_Stop = 4,
    M2S_About = 5,
    M2S_Parameters = 6,
    M2S_Prepare = 7,
    M2S_Start = 8,
    M2S_Continue = 9,
    M2S_Finish = 10,
    M2S_Void = 11,
    M2S_Boolean = 12,
    M2S_Int32 = 13,
    M2S_Handle = 14,
    M2S_DataStream = 16,
    M2S_ClearToSend = 17,
    M2S_ColorServicesReply = 18,
    M2S_PropertyReply = 19,
    M2S_Automation = 22,
    M2S_AcquireOrReleaseSuiteReply = 23,
    M2S_AlienCall = 128,
    M2S_Last = 130,

    S2M_First = 256,
    S2M_Inited = 257,
    S2M_Return = 259,
    S2M_Progress = 261,
    S2M_TestAbort = 262,
    S2M_NewPIHandle = 263,
    S2M_DisposePIHandle = 264,
    S2M_DisposeRegularHandlePIHandle = 265,
    S2M_GetPIHandleSize = 266,
    S2M_SetPIHandleSize = 267,
    S2M_LoadHandleMemory = 268,
    S2M_ClearToSend = 269,
    S2M_StoreHandleMemory = 270,
    S2M_DataStream = 271,
    S2M_ColorServicesReq = 272,
    S2M_CountPIResources = 273,
    S2M_GetPIResource = 274,
    S2M_DeletePIResource = 275,
    S2M_AddPIResource = 276,
    S2M_GetProperty = 277,
    S2M_SetProperty = 278,
    S2M_GetRectData = 286,
    S2M_SetRectData = 287,
    S2M_AutomationFinish = 288,
    S2M_AcquireOrReleaseSuite = 289,
    S2M_ReadParameters = 317,
    S2M_WriteParameters = 318,
    S2M_Last = 320,
};

inline bool isMasterId(int id) { return M2S_First < id && id < M2S_Last; }
inline bool isSlaveId(int id) { return S2M_First < id && id < S2M_Last; }

}  // namespace RPC
}  // namespace Orvex
