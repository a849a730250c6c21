// The C interface of the Oracle client library as this layer calls it:
// scalar types, opaque handles, the numbers of handle types, attributes,
// modes and external data types, and the signature of every function the
// entry-point table binds. Written for this project from the library's
// published calling conventions; the stand-in client library of testing/
// exports its functions with exactly these signatures.
//
// Plain C++ with C linkage types only, no Qt: the binding table, the
// stand-in and the network replacement all include it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace calvora::oci {

// Scalar types of the interface.
using ub1 = uint8_t;
using sb1 = int8_t;
using ub2 = uint16_t;
using sb2 = int16_t;
using ub4 = uint32_t;
using sb4 = int32_t;
using sword = int32_t;  // every function's status
using uword = uint32_t;
using OraText = unsigned char;
using boolean = int32_t;

}  // namespace calvora::oci

// Opaque handles and descriptors: the library alone knows their insides, so
// they are incomplete types at global scope, as the library's C callers name
// them.
extern "C" {
// Being incomplete, these can be used only through pointers: a sizeof, a member access or a
// by-value parameter fails to compile, so every signature below takes them by pointer. OCIEnv is
// the root handle that OCIEnvCreate or OCIEnvInit hands out through an OCIEnv** and that
// OCIHandleAlloc takes as parent.
struct OCIEnv;
// Receives the error of a failed call; OCIErrorGet reads its number and text back from it.
struct OCIError;
// Joins a server handle and a session handle, set on it as OCI_ATTR_SERVER and OCI_ATTR_SESSION;
// execute, transaction and LOB calls take it.
struct OCISvcCtx;
// Prepared with its text by OCIStmtPrepare, then executed through a service context, bound,
// defined and fetched.
struct OCIStmt;
// Bind and define handles come back through the OCIBind** and OCIDefine** parameters of the bind
// and define calls instead of being allocated by the caller.
struct OCIBind;
struct OCIDefine;
// The last argument of OCIDescribeAny, which fills it with the description of the named object.
struct OCIDescribe;
// Attached by OCIServerAttach, which takes the connect text as dblink with its length.
struct OCIServer;
// Carries the user name and password into OCISessionBegin; OCISessionEnd closes the session.
struct OCISession;
struct OCITrans;
// Passed into and out of OCIStmtExecute as snapIn and snapOut.
struct OCISnapshot;
// A column or parameter descriptor from OCIParamGet; the column attributes such as NAME, DATA_TYPE
// and DATA_SIZE are read from it.
struct OCIParam;
// The locator every OCILob function works on; the value's bytes are reached through it with
// OCILobRead and OCILobWrite.
struct OCILobLocator;
// Obtained from OCITypeByName or OCITypeByRef and passed to OCIObjectNew, OCIBindObject and
// OCIDefineObject.
struct OCIType;
// Handed to OCIObjectPin together with the reference to pin.
struct OCIComplexObject;
// A direct path load runs OCIDirPathPrepare on the context, fills a column array with
// OCIDirPathColArrayEntrySet, turns it into a stream with OCIDirPathColArrayToStream, loads that
// with OCIDirPathLoadStream, and ends with OCIDirPathFinish or OCIDirPathAbort.
struct OCIDirPathCtx;
struct OCIDirPathColArray;
struct OCIDirPathStream;
// Values of the OCI 9 date-time and interval functions; OCIDateTimeSubtract gives an interval and
// OCIDateTimeIntervalAdd adds one back.
struct OCIDateTime;
struct OCIInterval;
// Read as text by OCIRowidToChar; a statement's OCI_ATTR_ROWID gives the one of its last row.
struct OCIRowid;
// An object attribute's variable-length string: OCIStringAssignText fills it, and OCIStringPtr
// with OCIStringSize reads it.
struct OCIString;
struct OCIRaw;
// OCIObjectPin turns a reference into an object in the cache; OCIRefToHex and OCIRefFromHex carry
// one as hex text.
struct OCIRef;
// OCITable below names this same type, so the nested-table functions take their tables as
// collections.
struct OCIColl;
struct OCIIter;
// OCIXMLTypeGetDOM makes a DOM document from an XML value, and OCIDOMFree releases it.
struct OCIXMLType;
struct OCIDOMDocument;
}

namespace calvora::oci {

// Statuses.
enum : sword {
  // The three positive statuses below are not failures, so a check of status != OCI_SUCCESS alone
  // treats a warning, a request for data and the end of a fetch as errors.
  OCI_SUCCESS = 0,
  // The call succeeded but left a warning in the error handle, readable with OCIErrorGet.
  OCI_SUCCESS_WITH_INFO = 1,
  // Execute wants the next piece of a data-at-exec bind: the caller learns which with
  // OCIStmtGetPieceInfo, gives it with OCIStmtSetPieceInfo, and executes again until another
  // status comes back.
  OCI_NEED_DATA = 99,
  // A fetch ran past the last row; rows a partial array fetch did deliver still count in
  // OCI_ATTR_ROW_COUNT.
  OCI_NO_DATA = 100,
  // The call failed; the error handle passed to it holds the number and text that OCIErrorGet
  // reads.
  OCI_ERROR = -1,
  // A handle argument that is not recognised; no error record is left, since there may be no valid
  // error handle to hold it. The network transport answers this for stale or foreign pointers.
  OCI_INVALID_HANDLE = -2,
  // Non-blocking mode only: the call has not finished and is made again with the same arguments.
  OCI_STILL_EXECUTING = -3123,
};

// Handle and descriptor types.
enum : ub4 {
  // Not allocated with OCIHandleAlloc: OCIEnvCreate or OCIEnvInit makes it, and it is the parent
  // of the others.
  OCI_HTYPE_ENV = 1,
  // Handle types 1 to 10 go to OCIHandleAlloc and OCIHandleFree, descriptor types from 50 to
  // OCIDescriptorAlloc and OCIDescriptorFree, each freed with the type it was allocated with. The
  // network transport keeps only the last error here.
  OCI_HTYPE_ERROR = 2,
  // A connection is built in this order: allocate context, server and session; OCIServerAttach the
  // server; set it as the context's OCI_ATTR_SERVER; set user name and password on the session;
  // OCISessionBegin; set the session as OCI_ATTR_SESSION.
  OCI_HTYPE_SVCCTX = 3,
  // Allocated under the environment and tied to a connection only through the service context
  // passed to OCIStmtExecute.
  OCI_HTYPE_STMT = 4,
  // Bind and define handles are made by the bind and define calls and go away with their
  // statement.
  OCI_HTYPE_BIND = 5,
  OCI_HTYPE_DEFINE = 6,
  // Filled by OCIDescribeAny; the descriptors of what it described are then read with OCIParamGet.
  OCI_HTYPE_DESCRIBE = 7,
  // With 2, 3, 4 and 9, the only handle types the network transport makes; others, such as 10,
  // answer OCI_INVALID_HANDLE (-2).
  OCI_HTYPE_SERVER = 8,
  // OCISessionBegin's credentials argument says where the login comes from: OCI_CRED_RDBMS takes
  // user name and password from this handle, OCI_CRED_EXT uses external authentication.
  OCI_HTYPE_SESSION = 9,
  // A service context without an explicit transaction handle uses an implicit one.
  OCI_HTYPE_TRANS = 10,
  // Allocated with OCIDescriptorAlloc, then given to the LOB functions or bound as SQLT_CLOB or
  // SQLT_BLOB; OCILobCreateTemporary can make it a temporary LOB.
  OCI_DTYPE_LOB = 50,
  // The OCISnapshot that OCIStmtExecute takes.
  OCI_DTYPE_SNAP = 51,
  OCI_DTYPE_RSET = 52,
  // Not allocated by the caller: OCIParamGet returns it, with positions counted from 1, and the
  // column attributes 1 to 9 are read from it.
  OCI_DTYPE_PARAM = 53,
  // The target of a statement's OCI_ATTR_ROWID and the input of OCIRowidToChar.
  OCI_DTYPE_ROWID = 54,
  // A BFILE locator: the form of SQLT_BFILEE and SQLT_CFILEE values and what the OCILobFile
  // functions work on.
  OCI_DTYPE_FILE = 56,
};

// Attributes. Some numbers mean one thing on a statement and another on a
// column descriptor; the handle type tells them apart.
enum : ub4 {
  // Since SCALE and SERVER share 6, IS_NULL and SESSION share 7, and SCHEMA_NAME and ROW_COUNT
  // share 9, a switch on the attribute number alone cannot list both names of a pair; it has to
  // branch on the handle type first.
  OCI_ATTR_DATA_SIZE = 1,    // column: size in bytes (ub2)
  OCI_ATTR_DATA_TYPE = 2,    // column: Oracle type code (ub2)
  OCI_ATTR_NAME = 4,         // column: name (text pointer + length)
  OCI_ATTR_PRECISION = 5,    // column: precision (sb2; ub1 on old servers)
  // Precision 0 with scale -127 describes a NUMBER declared without precision or scale.
  OCI_ATTR_SCALE = 6,        // column: scale (sb1)
  OCI_ATTR_IS_NULL = 7,      // column: 0 when NOT NULL (ub1)
  OCI_ATTR_TYPE_NAME = 8,    // column: object type name
  OCI_ATTR_SCHEMA_NAME = 9,  // column: object type schema
  // For a select, rows fetched so far rather than rows changed.
  OCI_ATTR_ROW_COUNT = 9,    // statement: rows processed or fetched (ub4)
  OCI_ATTR_SERVER = 6,       // service context: its server handle
  OCI_ATTR_SESSION = 7,      // service context: its session handle
  OCI_ATTR_SQLFNCODE = 10,   // statement: OCI 7 function code (ub2)
  // Rows fetched ahead of the caller's fetch requests (ub4); with prefetch memory also set,
  // whichever limit is reached first applies.
  OCI_ATTR_PREFETCH_ROWS = 11,
  // Bytes of memory for prefetched rows (ub4).
  OCI_ATTR_PREFETCH_MEMORY = 13,
  // Zero for a statement that returns no rows; otherwise the columns are taken with OCIParamGet at
  // positions 1 to this count.
  OCI_ATTR_PARAM_COUNT = 18,  // statement: number of select-list columns (ub4)
  OCI_ATTR_ROWID = 19,        // statement: descriptor of the last row's ROWID
  // Set on the session handle before OCISessionBegin, each as text with its byte length as
  // OCIAttrSet's size.
  OCI_ATTR_USERNAME = 22,
  OCI_ATTR_PASSWORD = 23,
  // Known after OCIStmtPrepare and before any execute, so a caller can tell a select (1) from a
  // PL/SQL block (8 or 9) before choosing how to execute.
  OCI_ATTR_STMT_TYPE = 24,  // statement: OCI_STMT_* (ub2)
  OCI_ATTR_INTERNAL_NAME = 25,
  OCI_ATTR_CHARSET_ID = 31,
  OCI_ATTR_PARSE_ERROR_OFFSET = 129,  // statement: offset in the text (ub2)
};

// Statement types (OCI_ATTR_STMT_TYPE).
enum : ub2 {
  // Only a select returns rows to fetch: for it OCIStmtExecute with 0 iterations runs without
  // fetching, while the other types need at least 1 iteration.
  OCI_STMT_SELECT = 1,
  OCI_STMT_UPDATE = 2,
  OCI_STMT_DELETE = 3,
  OCI_STMT_INSERT = 4,
  OCI_STMT_CREATE = 5,
  OCI_STMT_DROP = 6,
  OCI_STMT_ALTER = 7,
  // Types 8 and 9 are PL/SQL blocks opening with BEGIN or DECLARE, whose OUT binds execute fills;
  // the network protocol's LOB blocks open with begin.
  OCI_STMT_BEGIN = 8,
  OCI_STMT_DECLARE = 9,
  OCI_STMT_CALL = 14,
  OCI_STMT_MERGE = 15,
};

// Modes of environment creation, session begin, execute and fetch.
enum : ub4 {
  // Mode values are read against the one call they are passed to, so equal numbers mean unrelated
  // things: 1 is threaded, RDBMS credentials and native syntax; 2 is object mode, external
  // credentials, SYSDBA, fetch-next and data-at-exec.
  OCI_DEFAULT = 0,
  // An environment used from several threads; the library then locks its handles itself unless a
  // no-mutex mode is added. OCI_THREADED | OCI_OBJECT is 3.
  OCI_THREADED = 1,
  OCI_OBJECT = 2,
  OCI_EVENTS = 4,
  OCI_ENV_NO_MUTEX = 8,
  OCI_SHARED = 16,
  // With OCI_THREADED this gives 129: threaded, without the library's own locking, so the caller
  // has to keep each handle to one thread at a time.
  OCI_NO_MUTEX = 128,

  // Values of OCISessionBegin's credentials argument; its mode argument takes the privilege bits
  // below.
  OCI_CRED_RDBMS = 1,
  OCI_CRED_EXT = 2,
  // Connect AS SYSDBA, in OCISessionBegin's mode; the same number as OCI_CRED_EXT, which goes in
  // the credentials argument instead.
  OCI_SYSDBA = 2,
  OCI_SYSOPER = 4,

  // The language argument of OCIStmtPrepare: the server's own SQL syntax.
  OCI_NTV_SYNTAX = 1,

  // Execute mode that makes the cursor scrollable, needed for every fetch orientation other than
  // next.
  OCI_STMT_SCROLLABLE_READONLY = 8,
  // Execute describes the select list without running the statement, so column descriptors exist
  // before any fetch; the network protocol's kDescribeOnly is 1, not 16.
  OCI_DESCRIBE_ONLY = 16,
  // Commits when execute succeeds, with no separate OCITransCommit; the network protocol's
  // kCommitOnSuccess is 2, not 32.
  OCI_COMMIT_ON_SUCCESS = 32,

  // Plain forward fetching; FIRST, LAST and PRIOR move within a scrollable cursor.
  OCI_FETCH_NEXT = 2,
  OCI_FETCH_FIRST = 4,
  OCI_FETCH_LAST = 8,
  OCI_FETCH_PRIOR = 16,
  // ABSOLUTE and RELATIVE take OCIStmtFetch2's offset: absolute 5 fetches the fifth row, relative
  // -2 goes two rows back from the current one.
  OCI_FETCH_ABSOLUTE = 32,
  OCI_FETCH_RELATIVE = 64,

  // Such a bind gets its value during execute, which answers OCI_NEED_DATA (99) for each piece.
  OCI_DATA_AT_EXEC = 2,  // bind mode: value given piece by piece
};

// Pieces of piecewise input and output.
enum : ub1 {
  // A whole value in one call; otherwise a value goes as FIRST, any number of NEXT, then LAST.
  // OCILobWrite's piece argument takes the same codes.
  OCI_ONE_PIECE = 0,
  OCI_FIRST_PIECE = 1,
  OCI_NEXT_PIECE = 2,
  OCI_LAST_PIECE = 3,
};

// External data types: how a value crosses between a buffer of the
// program and the library.
enum : ub2 {
  // Described columns report the same codes in OCI_ATTR_DATA_TYPE, and a column described as 1 or
  // 96 may still be defined with another external type such as 5.
  SQLT_CHR = 1,    // VARCHAR2 as described; as a buffer, text without terminator
  // The bytes OraNumber converts: zero is the single byte 0x80, and 1 is C1 02 (exponent byte 193
  // + 0, digit 1 + 1).
  SQLT_NUM = 2,    // NUMBER in its 1..21-byte internal form
  SQLT_INT = 3,    // signed integer of the buffer's width
  SQLT_FLT = 4,    // floating point of the buffer's width
  // The buffer size given with it counts the terminating zero, so a 10-character value needs 11.
  SQLT_STR = 5,    // zero-terminated text
  // 22 is one length byte plus the 21 of kMaxNumberBytes, the same layout as OCINumber.
  SQLT_VNU = 6,    // NUMBER with a length byte before it (22 bytes)
  SQLT_LNG = 8,    // LONG
  SQLT_RID = 11,   // ROWID
  // The same seven bytes as netproto's kDateSize, and not the layout of OCIDate, whose year is a
  // single binary sb2.
  SQLT_DAT = 12,   // DATE, 7 bytes
  SQLT_BIN = 23,   // RAW
  SQLT_LBI = 24,   // LONG RAW
  SQLT_AFC = 96,   // CHAR as described
  SQLT_AVC = 97,   // CHARZ: blank-padded, zero-terminated
  SQLT_CUR = 102,  // OCI 7 cursor
  SQLT_RDD = 104,  // ROWID descriptor
  SQLT_LAB = 106,  // MLSLABEL
  SQLT_NTY = 108,  // named (object) type
  SQLT_REF = 110,
  // The buffer of a CLOB or BLOB bind or define holds a pointer to an OCI_DTYPE_LOB locator, not
  // the LOB's bytes, which go through OCILobRead and OCILobWrite.
  SQLT_CLOB = 112,
  SQLT_BLOB = 113,
  // BFILE values, as OCI_DTYPE_FILE locators read with the OCILobFile functions.
  SQLT_BFILEE = 114,
  SQLT_CFILEE = 115,
  // The caller fetches from the statement handle it receives, as from any other; netproto's
  // kCursor value carries a cursor number and a column list.
  SQLT_RSET = 116,  // result set (REF CURSOR) as a statement handle
  // The date-time and interval types from 187 on bind through OCIDateTime and OCIInterval
  // descriptors.
  SQLT_TIMESTAMP = 187,
  SQLT_TIMESTAMP_TZ = 188,
  SQLT_INTERVAL_YM = 189,
  SQLT_INTERVAL_DS = 190,
  SQLT_TIMESTAMP_LTZ = 232,
};

// LOB kinds of temporary LOBs and character set forms.
enum : ub1 {
  // Values of OCILobCreateTemporary's lobType; its charsetForm takes SQLCS_IMPLICIT, also 1, so
  // swapping the two arguments compiles without complaint.
  OCI_TEMP_BLOB = 1,
  OCI_TEMP_CLOB = 2,
  // The database character set, as opposed to the national one.
  SQLCS_IMPLICIT = 1,
};
using OCIDuration = ub2;
// A temporary LOB of this duration lives until the session ends unless freed before.
enum : OCIDuration { OCI_DURATION_SESSION = 10 };

// The OCI 7 logon data area (64 bytes) and cursor data area (64 bytes).
// Only the fields this layer reads are named; the rest belongs to the
// library.
struct TCdaArea {
  sb2 v2ReturnCode;      // 0: version 2 return code
  ub2 functionType;      // 2: SQL function type of the statement
  // At offset 4 with no padding, since the two 2-byte fields before it fill offsets 0 to 3.
  ub4 rowsProcessed;     // 4: rows processed so far
  ub2 parseErrorOffset;  // 8: offset of a parse error in the text
  ub1 functionCode;      // 10: code of the last OCI 7 call
  ub1 reserved1;         // 11
  // Zero after a call that succeeded.
  ub2 returnCode;        // 12: version 7 return code (an ORA number)
  ub1 warningFlags;      // 14
  // The named fields take 2+2+4+2+1+1+2+1 = 15 bytes at their natural alignment without padding,
  // so these 49 bytes fill 15 to 63.
  ub1 reserved2[49];     // 15..63: the library's own
};
// Only the total is checked: a reordering that kept 64 bytes would pass while moving the named
// offsets.
static_assert(sizeof(TCdaArea) == 64, "the OCI 7 areas are 64 bytes");
using TLdaArea = TCdaArea;
constexpr size_t kHostDataAreaSize = 256;

// Callbacks of the LOB stream functions.
using OCICallbackLobRead = sb4 (*)(void* ctxp, const void* bufp, ub4 len, ub1 piece);
using OCICallbackLobWrite = sb4 (*)(void* ctxp, void* bufp, ub4* lenp, ub1* piece);

// Signatures, one type per function: <name>_f.

// OCI 8 and later: environment, handles, errors.
using OCIInitialize_f = sword(ub4 mode, void* ctxp, void* (*malocfp)(void*, size_t),
                              void* (*ralocfp)(void*, void*, size_t),
                              void (*mfreefp)(void*, void*));
using OCIEnvInit_f = sword(OCIEnv** envp, ub4 mode, size_t xtramemSize, void** usrmempp);
using OCIEnvCreate_f = sword(OCIEnv** envp, ub4 mode, void* ctxp, void* (*malocfp)(void*, size_t),
                             void* (*ralocfp)(void*, void*, size_t), void (*mfreefp)(void*, void*),
                             size_t xtramemSize, void** usrmempp);
using OCIHandleAlloc_f = sword(const void* parent, void** handle, ub4 type, size_t xtramemSize,
                               void** usrmempp);
using OCIHandleFree_f = sword(void* handle, ub4 type);
using OCIDescriptorAlloc_f = sword(const void* parent, void** descriptor, ub4 type,
                                   size_t xtramemSize, void** usrmempp);
using OCIDescriptorFree_f = sword(void* descriptor, ub4 type);
using OCIErrorGet_f = sword(void* handle, ub4 recordNo, OraText* sqlState, sb4* errorCode,
                            OraText* buffer, ub4 bufferSize, ub4 type);
using OCIAttrGet_f = sword(const void* handle, ub4 handleType, void* attribute, ub4* size,
                           ub4 attributeType, OCIError* error);
using OCIAttrSet_f = sword(void* handle, ub4 handleType, void* attribute, ub4 size,
                           ub4 attributeType, OCIError* error);
using OCIParamGet_f = sword(const void* handle, ub4 handleType, OCIError* error, void** param,
                            ub4 position);

// Connection.
using OCIServerAttach_f = sword(OCIServer* server, OCIError* error, const OraText* dblink,
                                sb4 dblinkLength, ub4 mode);
using OCIServerDetach_f = sword(OCIServer* server, OCIError* error, ub4 mode);
using OCISessionBegin_f = sword(OCISvcCtx* context, OCIError* error, OCISession* session,
                                ub4 credentials, ub4 mode);
using OCISessionEnd_f = sword(OCISvcCtx* context, OCIError* error, OCISession* session, ub4 mode);
using OCIServerVersion_f = sword(void* handle, OCIError* error, OraText* buffer, ub4 bufferSize,
                                 ub1 handleType);
using OCIPasswordChange_f = sword(OCISvcCtx* context, OCIError* error, const OraText* user,
                                  ub4 userLength, const OraText* oldPassword, ub4 oldLength,
                                  const OraText* newPassword, ub4 newLength, ub4 mode);
using OCITransCommit_f = sword(OCISvcCtx* context, OCIError* error, ub4 flags);
using OCITransRollback_f = sword(OCISvcCtx* context, OCIError* error, ub4 flags);
using OCIBreak_f = sword(void* handle, OCIError* error);
using OCILdaToSvcCtx_f = sword(OCISvcCtx** context, OCIError* error, TLdaArea* lda);
using OCISvcCtxToLda_f = sword(OCISvcCtx* context, OCIError* error, TLdaArea* lda);

// Statements.
using OCIStmtPrepare_f = sword(OCIStmt* statement, OCIError* error, const OraText* text,
                               ub4 textLength, ub4 language, ub4 mode);
using OCIStmtExecute_f = sword(OCISvcCtx* context, OCIStmt* statement, OCIError* error,
                               ub4 iterations, ub4 rowOffset, const OCISnapshot* snapIn,
                               OCISnapshot* snapOut, ub4 mode);
using OCIStmtFetch_f = sword(OCIStmt* statement, OCIError* error, ub4 rows, ub2 orientation,
                             ub4 mode);
using OCIStmtFetch2_f = sword(OCIStmt* statement, OCIError* error, ub4 rows, ub2 orientation,
                              sb4 offset, ub4 mode);
using OCIStmtGetPieceInfo_f = sword(OCIStmt* statement, OCIError* error, void** handle,
                                    ub4* handleType, ub1* inOut, ub4* iteration, ub4* index,
                                    ub1* piece);
using OCIStmtSetPieceInfo_f = sword(void* handle, ub4 handleType, OCIError* error,
                                    const void* buffer, ub4* length, ub1 piece,
                                    const void* indicator, ub2* returnCode);
using OCIBindByName_f = sword(OCIStmt* statement, OCIBind** bind, OCIError* error,
                              const OraText* name, sb4 nameLength, void* value, sb4 valueSize,
                              ub2 type, void* indicator, ub2* actualLength, ub2* returnCode,
                              ub4 maxArrayLength, ub4* currentElements, ub4 mode);
using OCIBindByPos_f = sword(OCIStmt* statement, OCIBind** bind, OCIError* error, ub4 position,
                             void* value, sb4 valueSize, ub2 type, void* indicator,
                             ub2* actualLength, ub2* returnCode, ub4 maxArrayLength,
                             ub4* currentElements, ub4 mode);
using OCIBindArrayOfStruct_f = sword(OCIBind* bind, OCIError* error, ub4 valueSkip,
                                     ub4 indicatorSkip, ub4 lengthSkip, ub4 returnCodeSkip);
using OCIBindDynamic_f = sword(
    OCIBind* bind, OCIError* error, void* inContext,
    sb4 (*inCallback)(void*, OCIBind*, ub4, ub4, void**, ub4*, ub1*, void**), void* outContext,
    sb4 (*outCallback)(void*, OCIBind*, ub4, ub4, void**, ub4**, ub1*, void**, ub2**));
using OCIBindObject_f = sword(OCIBind* bind, OCIError* error, const OCIType* type, void** value,
                              ub4* valueSize, void** indicator, ub4* indicatorSize);
using OCIDefineByPos_f = sword(OCIStmt* statement, OCIDefine** define, OCIError* error,
                               ub4 position, void* value, sb4 valueSize, ub2 type, void* indicator,
                               ub2* returnLength, ub2* returnCode, ub4 mode);
using OCIDefineArrayOfStruct_f = sword(OCIDefine* define, OCIError* error, ub4 valueSkip,
                                       ub4 indicatorSkip, ub4 lengthSkip, ub4 returnCodeSkip);
using OCIDefineDynamic_f = sword(OCIDefine* define, OCIError* error, void* context,
                                 sb4 (*callback)(void*, OCIDefine*, ub4, void**, ub4**, ub1*,
                                                 void**, ub2**));
using OCIDefineObject_f = sword(OCIDefine* define, OCIError* error, const OCIType* type,
                                void** value, ub4* valueSize, void** indicator, ub4* indicatorSize);
using OCIDescribeAny_f = sword(OCISvcCtx* context, OCIError* error, void* object, ub4 objectLength,
                               ub1 objectType, ub1 infoLevel, ub1 type, OCIDescribe* describe);

// LOBs.
using OCILobAppend_f = sword(OCISvcCtx*, OCIError*, OCILobLocator* destination,
                             OCILobLocator* source);
using OCILobAssign_f = sword(OCIEnv*, OCIError*, const OCILobLocator* source,
                             OCILobLocator** destination);
using OCILobCharSetForm_f = sword(OCIEnv*, OCIError*, const OCILobLocator*, ub1* form);
using OCILobCharSetId_f = sword(OCIEnv*, OCIError*, const OCILobLocator*, ub2* id);
using OCILobCopy_f = sword(OCISvcCtx*, OCIError*, OCILobLocator* destination, OCILobLocator* source,
                           ub4 amount, ub4 destinationOffset, ub4 sourceOffset);
using OCILobCreateTemporary_f = sword(OCISvcCtx*, OCIError*, OCILobLocator*, ub2 charsetId,
                                      ub1 charsetForm, ub1 lobType, boolean cache,
                                      OCIDuration duration);
using OCILobDisableBuffering_f = sword(OCISvcCtx*, OCIError*, OCILobLocator*);
using OCILobEnableBuffering_f = sword(OCISvcCtx*, OCIError*, OCILobLocator*);
using OCILobErase_f = sword(OCISvcCtx*, OCIError*, OCILobLocator*, ub4* amount, ub4 offset);
using OCILobFileClose_f = sword(OCISvcCtx*, OCIError*, OCILobLocator*);
using OCILobFileExists_f = sword(OCISvcCtx*, OCIError*, OCILobLocator*, boolean* exists);
using OCILobFileGetName_f = sword(OCIEnv*, OCIError*, const OCILobLocator*, OraText* directory,
                                  ub2* directoryLength, OraText* file, ub2* fileLength);
using OCILobFileIsOpen_f = sword(OCISvcCtx*, OCIError*, OCILobLocator*, boolean* open);
using OCILobFileOpen_f = sword(OCISvcCtx*, OCIError*, OCILobLocator*, ub1 mode);
using OCILobFileSetName_f = sword(OCIEnv*, OCIError*, OCILobLocator**, const OraText* directory,
                                  ub2 directoryLength, const OraText* file, ub2 fileLength);
using OCILobFlushBuffer_f = sword(OCISvcCtx*, OCIError*, OCILobLocator*, ub4 flag);
using OCILobGetLength_f = sword(OCISvcCtx*, OCIError*, OCILobLocator*, ub4* length);
using OCILobIsEqual_f = sword(OCIEnv*, const OCILobLocator*, const OCILobLocator*, boolean* equal);
using OCILobLoadFromFile_f = sword(OCISvcCtx*, OCIError*, OCILobLocator* destination,
                                   OCILobLocator* source, ub4 amount, ub4 destinationOffset,
                                   ub4 sourceOffset);
using OCILobLocatorIsInit_f = sword(OCIEnv*, OCIError*, const OCILobLocator*, boolean* initialized);
using OCILobRead_f = sword(OCISvcCtx*, OCIError*, OCILobLocator*, ub4* amount, ub4 offset,
                           void* buffer, ub4 bufferLength, void* context,
                           OCICallbackLobRead callback, ub2 charsetId, ub1 charsetForm);
using OCILobTrim_f = sword(OCISvcCtx*, OCIError*, OCILobLocator*, ub4 newLength);
using OCILobWrite_f = sword(OCISvcCtx*, OCIError*, OCILobLocator*, ub4* amount, ub4 offset,
                            void* buffer, ub4 bufferLength, ub1 piece, void* context,
                            OCICallbackLobWrite callback, ub2 charsetId, ub1 charsetForm);

// Values of the object, collection, number and date functions. The library
// lays these out itself; the program only passes pointers to them.
struct OCITime {
  ub1 hour;    // 0..23
  ub1 minute;  // 0..59
  ub1 second;  // 0..59
};
// Seven bytes of fields, a binary sb2 year and one byte each for month, day, hour, minute and
// second; not the SQLT_DAT byte layout, so one cannot be copied over the other.
struct OCIDate {
  sb2 year;  // -4712..9999
  // 1..12.
  ub1 month;
  // 1..31, within the month.
  ub1 day;
  OCITime time;
};
struct OCINumber {
  // part[0] is the length and part[1..21] the NUMBER bytes: zero is {1, 0x80}, +infinity {2, 0xFF,
  // 0x65}.
  ub1 part[22];  // the NUMBER's internal form with its length byte
};
using OCITable = OCIColl;  // a nested table is a collection
using OCIInd = sb2;        // null indicator of an object attribute
using OCITypeCode = ub2;
using OCIObjectPropId = ub1;
// Option enumerations of the object functions; C enumerations, so int-sized.
using OCIPinOpt = int;
using OCILockOpt = int;
using OCIRefreshOpt = int;
using OCITypeGetOpt = int;

// Object cache.
using OCICacheFlush_f = sword(OCIEnv*, OCIError*, const OCISvcCtx*, void* context,
                              OCIRef* (*get)(void* context, ub1* last), OCIRef** ref);
using OCICacheFree_f = sword(OCIEnv*, OCIError*, const OCISvcCtx*);
using OCICacheRefresh_f = sword(OCIEnv*, OCIError*, const OCISvcCtx*, OCIRefreshOpt option,
                                void* context, OCIRef* (*get)(void* context), OCIRef** ref);
using OCICacheUnmark_f = sword(OCIEnv*, OCIError*, const OCISvcCtx*);
using OCICacheUnpin_f = sword(OCIEnv*, OCIError*, const OCISvcCtx*);

// Objects.
using OCIObjectNew_f = sword(OCIEnv*, OCIError*, const OCISvcCtx*, OCITypeCode typeCode,
                             OCIType* type, void* table, OCIDuration duration, boolean value,
                             void** instance);
using OCIObjectPin_f = sword(OCIEnv*, OCIError*, OCIRef* ref, OCIComplexObject* complexObject,
                             OCIPinOpt pinOption, OCIDuration duration, OCILockOpt lockOption,
                             void** object);
using OCIObjectUnpin_f = sword(OCIEnv*, OCIError*, void* object);
using OCIObjectPinCountReset_f = sword(OCIEnv*, OCIError*, void* object);
using OCIObjectLock_f = sword(OCIEnv*, OCIError*, void* object);
using OCIObjectMarkUpdate_f = sword(OCIEnv*, OCIError*, void* object);
using OCIObjectUnmark_f = sword(OCIEnv*, OCIError*, void* object);
using OCIObjectUnmarkByRef_f = sword(OCIEnv*, OCIError*, OCIRef* ref);
using OCIObjectFree_f = sword(OCIEnv*, OCIError*, void* instance, ub2 flags);
using OCIObjectMarkDelete_f = sword(OCIEnv*, OCIError*, void* instance);
using OCIObjectMarkDeleteByRef_f = sword(OCIEnv*, OCIError*, OCIRef* ref);
using OCIObjectFlush_f = sword(OCIEnv*, OCIError*, void* object);
using OCIObjectRefresh_f = sword(OCIEnv*, OCIError*, void* object);
using OCIObjectCopy_f = sword(OCIEnv*, OCIError*, const OCISvcCtx*, void* source, void* sourceNulls,
                              void* target, void* targetNulls, OCIType* type, OCIDuration duration,
                              ub1 option);
using OCIObjectGetTypeRef_f = sword(OCIEnv*, OCIError*, void* instance, OCIRef* typeRef);
using OCIObjectGetObjectRef_f = sword(OCIEnv*, OCIError*, void* object, OCIRef* objectRef);
using OCIObjectGetInd_f = sword(OCIEnv*, OCIError*, void* instance, void** nullStruct);
using OCIObjectExists_f = sword(OCIEnv*, OCIError*, void* instance, boolean* exists);
using OCIObjectGetAttr_f = sword(OCIEnv*, OCIError*, void* instance, void* nullStruct,
                                 OCIType* type, const OraText** names, const ub4* lengths,
                                 ub4 nameCount, const ub4* indexes, ub4 indexCount,
                                 OCIInd* attributeNull, void** attributeNullStruct,
                                 void** attributeValue, OCIType** attributeType);
using OCIObjectSetAttr_f = sword(OCIEnv*, OCIError*, void* instance, void* nullStruct,
                                 OCIType* type, const OraText** names, const ub4* lengths,
                                 ub4 nameCount, const ub4* indexes, ub4 indexCount,
                                 OCIInd nullStatus, const void* attributeNullStruct,
                                 const void* attributeValue);

// Types.
using OCITypeByName_f = sword(OCIEnv*, OCIError*, const OCISvcCtx*, const OraText* schema,
                              ub4 schemaLength, const OraText* typeName, ub4 typeNameLength,
                              const OraText* version, ub4 versionLength, OCIDuration duration,
                              OCITypeGetOpt option, OCIType** type);
using OCITypeByRef_f = sword(OCIEnv*, OCIError*, const OCIRef* typeRef, OCIDuration duration,
                             OCITypeGetOpt option, OCIType** type);

// Collections.
using OCICollSize_f = sword(OCIEnv*, OCIError*, const OCIColl* coll, sb4* size);
using OCICollMax_f = sb4(OCIEnv*, const OCIColl* coll);
using OCICollGetElem_f = sword(OCIEnv*, OCIError*, const OCIColl* coll, sb4 index, boolean* exists,
                               void** element, void** elementNull);
using OCICollAssignElem_f = sword(OCIEnv*, OCIError*, sb4 index, const void* element,
                                  const void* elementNull, OCIColl* coll);
using OCICollAssign_f = sword(OCIEnv*, OCIError*, const OCIColl* source, OCIColl* target);
using OCICollAppend_f = sword(OCIEnv*, OCIError*, const void* element, const void* elementNull,
                              OCIColl* coll);
using OCICollTrim_f = sword(OCIEnv*, OCIError*, sb4 count, OCIColl* coll);
using OCICollIsLocator_f = sword(OCIEnv*, OCIError*, const OCIColl* coll, boolean* result);

// Dates.
using OCIDateAssign_f = sword(OCIError*, const OCIDate* from, OCIDate* to);
using OCIDateToText_f = sword(OCIError*, const OCIDate* date, const OraText* format,
                              ub1 formatLength, const OraText* language, ub4 languageLength,
                              ub4* bufferSize, OraText* buffer);
using OCIDateFromText_f = sword(OCIError*, const OraText* text, ub4 textLength,
                                const OraText* format, ub1 formatLength, const OraText* language,
                                ub4 languageLength, OCIDate* date);
using OCIDateCompare_f = sword(OCIError*, const OCIDate* date1, const OCIDate* date2,
                               sword* result);
using OCIDateAddMonths_f = sword(OCIError*, const OCIDate* date, sb4 months, OCIDate* result);
using OCIDateAddDays_f = sword(OCIError*, const OCIDate* date, sb4 days, OCIDate* result);
using OCIDateDaysBetween_f = sword(OCIError*, const OCIDate* date1, const OCIDate* date2,
                                   sb4* days);
using OCIDateSysDate_f = sword(OCIError*, OCIDate* date);

// Numbers.
using OCINumberAssign_f = sword(OCIError*, const OCINumber* from, OCINumber* to);
using OCINumberCmp_f = sword(OCIError*, const OCINumber* number1, const OCINumber* number2,
                             sword* result);
using OCINumberFromInt_f = sword(OCIError*, const void* integer, uword length, uword signFlag,
                                 OCINumber* number);
using OCINumberToInt_f = sword(OCIError*, const OCINumber* number, uword length, uword signFlag,
                               void* integer);
using OCINumberFromReal_f = sword(OCIError*, const void* real, uword length, OCINumber* number);
using OCINumberToReal_f = sword(OCIError*, const OCINumber* number, uword length, void* real);
using OCINumberFromText_f = sword(OCIError*, const OraText* text, ub4 textLength,
                                  const OraText* format, ub4 formatLength,
                                  const OraText* nlsParameters, ub4 nlsLength, OCINumber* number);
using OCINumberToText_f = sword(OCIError*, const OCINumber* number, const OraText* format,
                                ub4 formatLength, const OraText* nlsParameters, ub4 nlsLength,
                                ub4* bufferSize, OraText* buffer);
using OCINumberIsZero_f = sword(OCIError*, const OCINumber* number, boolean* result);

// References.
using OCIRefClear_f = void(OCIEnv*, OCIRef* ref);
using OCIRefAssign_f = sword(OCIEnv*, OCIError*, const OCIRef* source, OCIRef** target);
using OCIRefIsEqual_f = boolean(OCIEnv*, const OCIRef* ref1, const OCIRef* ref2);
using OCIRefIsNull_f = boolean(OCIEnv*, const OCIRef* ref);
using OCIRefHexSize_f = ub4(OCIEnv*, const OCIRef* ref);
using OCIRefToHex_f = sword(OCIEnv*, OCIError*, const OCIRef* ref, OraText* hex, ub4* hexLength);
using OCIRefFromHex_f = sword(OCIEnv*, OCIError*, const OCISvcCtx*, const OraText* hex,
                              ub4 hexLength, OCIRef** ref);

// Variable-length strings of objects.
using OCIStringAssign_f = sword(OCIEnv*, OCIError*, const OCIString* source, OCIString** target);
using OCIStringAssignText_f = sword(OCIEnv*, OCIError*, const OraText* text, ub4 textLength,
                                    OCIString** target);
using OCIStringResize_f = sword(OCIEnv*, OCIError*, ub4 newSize, OCIString** string);
using OCIStringSize_f = ub4(OCIEnv*, const OCIString* string);
using OCIStringPtr_f = OraText*(OCIEnv*, const OCIString* string);

// Nested tables.
using OCITableSize_f = sword(OCIEnv*, OCIError*, const OCITable* table, sb4* size);
using OCITableExists_f = sword(OCIEnv*, OCIError*, const OCITable* table, sb4 index,
                               boolean* exists);
using OCITableDelete_f = sword(OCIEnv*, OCIError*, sb4 index, OCITable* table);
using OCITableFirst_f = sword(OCIEnv*, OCIError*, const OCITable* table, sb4* index);
using OCITableLast_f = sword(OCIEnv*, OCIError*, const OCITable* table, sb4* index);
using OCITableNext_f = sword(OCIEnv*, OCIError*, sb4 index, const OCITable* table, sb4* nextIndex,
                             boolean* exists);
using OCITablePrev_f = sword(OCIEnv*, OCIError*, sb4 index, const OCITable* table,
                             sb4* previousIndex, boolean* exists);

// OCI 8i: direct path loading.
using OCIDirPathAbort_f = sword(OCIDirPathCtx* context, OCIError* error);
using OCIDirPathColArrayEntryGet_f = sword(OCIDirPathColArray* columns, OCIError* error, ub4 row,
                                           ub2 column, ub1** value, ub4* length, ub1* flag);
using OCIDirPathColArrayEntrySet_f = sword(OCIDirPathColArray* columns, OCIError* error, ub4 row,
                                           ub2 column, ub1* value, ub4 length, ub1 flag);
using OCIDirPathColArrayRowGet_f = sword(OCIDirPathColArray* columns, OCIError* error, ub4 row,
                                         ub1*** values, ub4** lengths, ub1** flags);
using OCIDirPathColArrayReset_f = sword(OCIDirPathColArray* columns, OCIError* error);
using OCIDirPathColArrayToStream_f = sword(OCIDirPathColArray* columns,
                                           const OCIDirPathCtx* context, OCIDirPathStream* stream,
                                           OCIError* error, ub4 rowCount, ub4 rowOffset);
using OCIDirPathFinish_f = sword(OCIDirPathCtx* context, OCIError* error);
using OCIDirPathLoadStream_f = sword(OCIDirPathCtx* context, OCIDirPathStream* stream,
                                     OCIError* error);
using OCIDirPathPrepare_f = sword(OCIDirPathCtx* context, OCISvcCtx* service, OCIError* error);
using OCIDirPathStreamReset_f = sword(OCIDirPathStream* stream, OCIError* error);

// OCI 9: date-times and intervals (the first argument is an environment or
// session handle), XML, ROWID text.
using OCIDateTimeAssign_f = sword(void* handle, OCIError*, const OCIDateTime* from,
                                  OCIDateTime* to);
using OCIDateTimeCheck_f = sword(void* handle, OCIError*, const OCIDateTime* date, ub4* valid);
using OCIDateTimeCompare_f = sword(void* handle, OCIError*, const OCIDateTime* date1,
                                   const OCIDateTime* date2, sword* result);
using OCIDateTimeConstruct_f = sword(void* handle, OCIError*, OCIDateTime* date, sb2 year,
                                     ub1 month, ub1 day, ub1 hour, ub1 minute, ub1 second,
                                     ub4 fraction, OraText* timeZone, size_t timeZoneLength);
using OCIDateTimeFromText_f = sword(void* handle, OCIError*, const OraText* text, size_t textLength,
                                    const OraText* format, ub1 formatLength,
                                    const OraText* language, size_t languageLength,
                                    OCIDateTime* date);
using OCIDateTimeGetDate_f = sword(void* handle, OCIError*, const OCIDateTime* date, sb2* year,
                                   ub1* month, ub1* day);
using OCIDateTimeGetTime_f = sword(void* handle, OCIError*, OCIDateTime* date, ub1* hour,
                                   ub1* minute, ub1* second, ub4* fraction);
using OCIDateTimeIntervalAdd_f = sword(void* handle, OCIError*, OCIDateTime* date,
                                       OCIInterval* interval, OCIDateTime* result);
using OCIDateTimeIntervalSub_f = sword(void* handle, OCIError*, OCIDateTime* date,
                                       OCIInterval* interval, OCIDateTime* result);
using OCIDateTimeSubtract_f = sword(void* handle, OCIError*, OCIDateTime* date1, OCIDateTime* date2,
                                    OCIInterval* result);
using OCIDateTimeSysTimeStamp_f = sword(void* handle, OCIError*, OCIDateTime* date);
using OCIDateTimeToText_f = sword(void* handle, OCIError*, const OCIDateTime* date,
                                  const OraText* format, ub1 formatLength, ub1 fractionDigits,
                                  const OraText* language, size_t languageLength, ub4* bufferSize,
                                  OraText* buffer);
using OCIIntervalAdd_f = sword(void* handle, OCIError*, OCIInterval* interval1,
                               OCIInterval* interval2, OCIInterval* result);
using OCIIntervalAssign_f = sword(void* handle, OCIError*, const OCIInterval* from,
                                  OCIInterval* to);
using OCIIntervalCheck_f = sword(void* handle, OCIError*, const OCIInterval* interval, ub4* valid);
using OCIIntervalCompare_f = sword(void* handle, OCIError*, OCIInterval* interval1,
                                   OCIInterval* interval2, sword* result);
using OCIIntervalFromText_f = sword(void* handle, OCIError*, const OraText* text, size_t textLength,
                                    OCIInterval* result);
using OCIIntervalGetDaySecond_f = sword(void* handle, OCIError*, sb4* days, sb4* hours,
                                        sb4* minutes, sb4* seconds, sb4* fraction,
                                        const OCIInterval* interval);
using OCIIntervalGetYearMonth_f = sword(void* handle, OCIError*, sb4* years, sb4* months,
                                        const OCIInterval* interval);
using OCIIntervalSetDaySecond_f = sword(void* handle, OCIError*, sb4 days, sb4 hours, sb4 minutes,
                                        sb4 seconds, sb4 fraction, OCIInterval* result);
using OCIIntervalSetYearMonth_f = sword(void* handle, OCIError*, sb4 years, sb4 months,
                                        OCIInterval* result);
using OCIIntervalToText_f = sword(void* handle, OCIError*, const OCIInterval* interval,
                                  ub1 leadingDigits, ub1 fractionDigits, OraText* buffer,
                                  size_t bufferLength, size_t* resultLength);
using OCIXMLTypeNew_f = sword(OCISvcCtx*, OCIError*, OCIDuration duration, OraText* element,
                              ub4 elementLength, OraText* schemaUrl, ub4 schemaUrlLength,
                              OCIXMLType** result);
using OCIXMLTypeCreateFromSrc_f = sword(OCISvcCtx*, OCIError*, OCIDuration duration, ub1 sourceType,
                                        void* source, sb4 indicator, OCIXMLType** result);
using OCIXMLTypeExtract_f = sword(OCIError*, OCIXMLType* document, OCIDuration duration,
                                  OraText* xpath, ub4 xpathLength, OraText* namespaces,
                                  ub4 namespacesLength, OCIXMLType** result);
using OCIXMLTypeTransform_f = sword(OCIError*, OCIDuration duration, OCIXMLType* document,
                                    OCIXMLType* stylesheet, OCIXMLType** result);
using OCIXMLTypeExists_f = sword(OCIError*, OCIXMLType* document, OraText* xpath, ub4 xpathLength,
                                 OraText* namespaces, ub4 namespacesLength, boolean* result);
using OCIXMLTypeIsSchemaBased_f = sword(OCIError*, OCIXMLType* document, boolean* result);
using OCIXMLTypeValidate_f = sword(OCIError*, OCIXMLType* document, OraText* schemaUrl,
                                   ub4 schemaUrlLength, boolean* result);
using OCIXMLTypeGetDOM_f = sword(OCIError*, OCIXMLType* document, OCIDuration duration,
                                 OCIDOMDocument** result);
using OCIDOMFree_f = sword(OCIError*, OCIDOMDocument* document);
using OCIRowidToChar_f = sword(OCIRowid* rowid, OraText* buffer, ub2* bufferLength, OCIError*);

// Modern clients tell their version through this function; the loader on
// systems without version resources reads it when the library exports it.
using OCIClientVersion_f = void(sword* major, sword* minor, sword* update, sword* patch,
                                sword* port);

// OCI 7.
using olog_f = sword(TLdaArea* lda, ub1* hda, OraText* user, sword userLength, OraText* password,
                     sword passwordLength, OraText* server, sword serverLength, ub4 mode);
using ologof_f = sword(TLdaArea* lda);
using oopen_f = sword(TCdaArea* cursor, TLdaArea* lda, OraText* dbn, sword dbnLength,
                      sword arraySize, OraText* user, sword userLength);
using oclose_f = sword(TCdaArea* cursor);
using oparse_f = sword(TCdaArea* cursor, OraText* text, sb4 textLength, sword deferred,
                       ub4 languageFlag);
using oexec_f = sword(TCdaArea* cursor);
using oexn_f = sword(TCdaArea* cursor, sword iterations, sword rowOffset);
using oexfet_f = sword(TCdaArea* cursor, ub4 rows, sword cancel, sword exact);
using ofen_f = sword(TCdaArea* cursor, sword rows);
using ofetch_f = sword(TCdaArea* cursor);
using ocan_f = sword(TCdaArea* cursor);
using ocom_f = sword(TLdaArea* lda);
using orol_f = sword(TLdaArea* lda);
using ocon_f = sword(TLdaArea* lda);
using ocof_f = sword(TLdaArea* lda);
using obreak_f = sword(TLdaArea* lda);
using oerhms_f = sword(TLdaArea* lda, sb2 returnCode, OraText* buffer, sword bufferSize);
using oermsg_f = sword(sb2 returnCode, OraText* buffer);
using odescr_f = sword(TCdaArea* cursor, sword position, sb4* dbSize, sb2* dbType, sb1* name,
                       sb4* nameLength, sb4* displaySize, sb2* precision, sb2* scale, sb2* nullOk);
using odefin_f = sword(TCdaArea* cursor, sword position, ub1* buffer, sword bufferLength,
                       sword type, sword scale, sb2* indicator, OraText* format, sword formatLength,
                       sword formatType, ub2* returnLength, ub2* returnCode);
using odefinps_f = sword(TCdaArea* cursor, ub1 opcode, sword position, ub1* buffer,
                         sb4 bufferLength, sword type, sword scale, sb2* indicator, OraText* format,
                         sb4 formatLength, sword formatType, ub2* returnLength, ub2* returnCode,
                         sb4 bufferSkip, sb4 indicatorSkip, sb4 lengthSkip, sb4 returnCodeSkip);
using obndra_f = sword(TCdaArea* cursor, OraText* name, sword nameLength, ub1* value,
                       sword valueLength, sword type, sword scale, sb2* indicator,
                       ub2* actualLength, ub2* returnCode, ub4 maxSize, ub4* currentSize,
                       OraText* format, sword formatLength, sword formatType);
using obndrn_f = sword(TCdaArea* cursor, sword number, ub1* value, sword valueLength, sword type,
                       sword scale, sb2* indicator, OraText* format, sword formatLength,
                       sword formatType);
using obndrv_f = sword(TCdaArea* cursor, OraText* name, sword nameLength, ub1* value,
                       sword valueLength, sword type, sword scale, sb2* indicator, OraText* format,
                       sword formatLength, sword formatType);
using obindps_f = sword(TCdaArea* cursor, ub1 opcode, OraText* name, sb4 nameLength, ub1* value,
                        sb4 valueLength, sword type, sword scale, sb2* indicator, ub2* actualLength,
                        ub2* returnCode, sb4 valueSkip, sb4 indicatorSkip, sb4 lengthSkip,
                        sb4 returnCodeSkip, ub4 maxSize, ub4* currentSize, OraText* format,
                        sb4 formatLength, sword formatType);
using odessp_f = sword(TLdaArea* lda, OraText* objectName, size_t nameLength, ub1* reserved1,
                       size_t reserved1Length, ub1* reserved2, size_t reserved2Length,
                       ub2* overload, ub2* position, ub2* level, OraText** argumentName,
                       ub2* argumentNameLength, ub2* dataType, ub1* defaultSupplied, ub1* inOut,
                       ub4* length, sb2* precision, sb2* scale, ub1* radix, ub4* spare,
                       ub4* arraySize);
using oflng_f = sword(TCdaArea* cursor, sword position, ub1* buffer, sb4 bufferLength, sword type,
                      ub4* returnLength, sb4 offset);
using ognfd_f = sword(TLdaArea* lda, void* fileDescriptor);
using onbclr_f = sword(TLdaArea* lda);
using onbset_f = sword(TLdaArea* lda);
using onbtst_f = sword(TLdaArea* lda);
using oopt_f = sword(TCdaArea* cursor, sword rollbackOption, sword waitOption);
using opinit_f = sword(ub4 mode);
using ogetpi_f = sword(TCdaArea* cursor, ub1* piece, void** context, ub4* iteration, ub4* index);
using osetpi_f = sword(TCdaArea* cursor, ub1 piece, void* buffer, ub4* length);
using sqllda_f = void(TLdaArea* lda);
using sqlld2_f = void(TLdaArea* lda, OraText* name, sb4* nameLength);

}  // namespace calvora::oci
